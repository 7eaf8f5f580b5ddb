#pragma once

class QWidget;

// A control that needs the service while the session is offline: disabled, with the reason as
// its tooltip and accessible description. Online again it has its own tooltip and description
// back.
namespace OfflineUnavailable {
void apply(QWidget* control, bool offline);
} // namespace OfflineUnavailable
