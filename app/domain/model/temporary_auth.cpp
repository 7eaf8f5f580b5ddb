/*
 * Renders a switched-to player's login state as readable text; this record has a text form but no
 * JSON form.
 */
#include "domain/model/temporary_auth.h"

#include "domain/converter/record_text.h"

QString TemporaryAuth::toString() const {
    return RecordText("TemporaryAuth")
        .field("auth", auth)
        .field("appUserId", appUserId)
        .field("planId", planId)
        .field("isPremium", isPremium)
        .toString();
}
