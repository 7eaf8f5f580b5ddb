// A module that loads but cannot give a root view: either it lacks the entry, or the entry
// answers null.
#ifndef TOVALIN_TEST_MODULE_NO_ENTRY
#include "module_api.h"

extern "C" Q_DECL_EXPORT QWidget* tovalin_create_root_view(const TovalinHostInterface*) {
    return nullptr;
}
#else
extern "C" int tovalin_some_other_symbol() {
    return 0;
}
#endif
