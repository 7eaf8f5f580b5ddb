#pragma once

#include "view/component/modal_barrier.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QPainter;
class QToolButton;

// The frame of every in-window dialog: a barrier dimming the whole of its parent, the overlay
// host, and on it a white panel with rounded corners. The panel's header band holds the title,
// the subtitle below it and a close cross at its right end; the body below, which ends above the
// bottom corners, holds the dialog's content. The frame follows its host's size, keeps Tab inside
// itself while shown and hands the focus back when it goes. A subclass says how large the panel is
// and what closing means.
class DialogFrame : public ModalBarrier {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 12;

    // The parts are named `namePrefix` followed by "Panel", "Header", "TitleBlock", "Title",
    // "SubTitle" and "CloseButton".
    DialogFrame(QWidget* host, const QString& namePrefix, QColor barrierColor);

    QWidget* panel() const { return panel_; }
    QWidget* content() const { return content_; }

protected:
    // Takes ownership of `content` and places it in the body.
    void setContent(QWidget* content);
    // Absent texts leave their line out.
    void setTitle(std::optional<QString> title);
    // Without the frame's header band the content starts at the panel's top edge: for a dialog
    // that draws a header of its own (and its own close button).
    void setHeaderShown(bool shown);
    void setSubTitle(std::optional<QString> subTitle);

    // The panel's place over a host of `available` size.
    virtual QRect panelRect(QSize available) const = 0;
    // The close cross closes as a click beside the panel does, unless overridden.
    virtual void closeButtonPressed();
    // Paints the panel's ground at `panel` (this widget's coordinates): white with rounded
    // corners, unless overridden. The panel's mask cuts its children in whole pixels, so the
    // smooth edge of the corners is this painting.
    virtual void paintPanel(QPainter& painter, const QRectF& panel);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    QRect panelGeometry() const override;

private:
    void buildHeader(const QString& namePrefix);
    void follow(QWidget* host);
    void relayout();
    void retranslate();
    void elide(QLabel* label, const std::optional<QString>& text);
    void focusFirst();
    void restoreFocus();

    QColor barrierColor_;
    QPointer<QWidget> host_;
    std::optional<QString> title_;
    std::optional<QString> subTitle_;

    QWidget* panel_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* subTitleLabel_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QWidget* content_ = nullptr;

    QPointer<QWidget> previousFocus_;
    bool headerShown_ = true;
};
