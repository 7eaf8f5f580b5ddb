/*
 * Spells out the space shortfall in the exception's message, while keeping the raw byte counts and
 * the folder for callers.
 */
#include "domain/exception/insufficient_space_exception.h"

namespace {
// Counts are printed in plain bytes with no unit scaling, so 1500 needed and 1000 available give
// "1500 bytes needed, 1000 bytes available".
std::string compose(qint64 needed, qint64 available, const QString& folder) {
    const QString text = u"Not enough free space for '" + folder + u"': " +
                         QString::number(needed) + u" bytes needed, " + QString::number(available) +
                         u" bytes available";
    return text.toStdString();
}
} // namespace

InsufficientSpaceException::InsufficientSpaceException(qint64 neededBytes, qint64 availableBytes,
                                                       QString folder)
    : std::runtime_error(compose(neededBytes, availableBytes, folder)), neededBytes_(neededBytes),
      availableBytes_(availableBytes), folder_(std::move(folder)) {}
