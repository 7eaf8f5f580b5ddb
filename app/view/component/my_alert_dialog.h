#pragma once

#include "view/component/dialog_frame.h"

#include <QString>

#include <functional>
#include <optional>

// A modal alert drawn inside the window, in the dialog frame: the barrier over the whole overlay
// host takes every click meant for the screen below, and the panel centred on it shows the
// header (title, subtitle, close cross) above the content. Several alerts stack, the newest on
// top. The dialog is the barrier itself; it deletes itself once closed.
class MyAlertDialog : public DialogFrame {
    Q_OBJECT
public:
    // Takes ownership of `content`. Without `width` or `height` the panel takes 90 % of the
    // host's width or height. With a `closeAction` the cross runs it instead of closing.
    MyAlertDialog(QWidget* content, QWidget* host, std::optional<QString> title = std::nullopt,
                  std::optional<QString> subTitle = std::nullopt,
                  std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
                  std::function<void()> closeAction = {});

    // Lays the dialog over its host, on top of everything there, and moves the focus into it.
    void open();

signals:
    // Emitted once, when the dialog closes by any way.
    void closed();

protected:
    QRect panelRect(QSize available) const override;
    void closeButtonPressed() override;
    void dismiss() override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // An alert without a title is named as such in the UI language.
    void nameUntitledPanel();

    std::optional<int> width_;
    std::optional<int> height_;
    std::function<void()> closeAction_;
    bool titled_ = false;
    bool closed_ = false;
};
