// Precompiled for the tests: the widgets set and QtTest.
#pragma once

#include "pch_widgets.h"

#include <QTest>
