// Precompiled for the widgets library: the core set and the common widget headers.
#pragma once

#include "pch_core.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QWidget>
