#pragma once

#include "view/component/modal_barrier.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

// A modal alert drawn inside the window: a dark barrier over the whole overlay host that takes
// every click meant for the screen below, and centred on it a white panel with a header band
// (title, subtitle, close cross) above the content. Several alerts stack, the newest on top.
// The dialog is the barrier itself; it deletes itself once closed.
class MyAlertDialog : public ModalBarrier {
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

    QWidget* content() const { return content_; }

signals:
    // Emitted once, when the dialog closes by any way.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    QRect panelGeometry() const override;
    void dismiss() override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildHeader();
    void relayout();
    void elide(QLabel* label, const QString& text);
    void onCloseButton();
    void focusFirst();
    void restoreFocus();
    QRect panelRect() const;

    QPointer<QWidget> host_;
    QWidget* content_ = nullptr;
    std::optional<QString> title_;
    std::optional<QString> subTitle_;
    std::optional<int> width_;
    std::optional<int> height_;
    std::function<void()> closeAction_;

    QWidget* panel_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* subTitleLabel_ = nullptr;
    QToolButton* closeButton_ = nullptr;

    QPointer<QWidget> previousFocus_;
    bool closing_ = false;
};
