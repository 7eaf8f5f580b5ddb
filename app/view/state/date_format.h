#pragma once

#include <QStringView>

// The one pattern for dates without a time of day, on screens and in request bodies.
inline constexpr QStringView DATE_FORMAT = u"yyyy-MM-dd";
