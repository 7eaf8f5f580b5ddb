#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

// Wraps a screen's content; while the loading state is on, a dimming barrier over the content takes
// every mouse and key event and shows a spinning arc with the loading label. The spinner's timer
// runs only while loading.
class AppIndicator : public QWidget {
    Q_OBJECT
public:
    explicit AppIndicator(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void relayout();
    void paintBarrier();

    QWidget* content_ = nullptr;
    QWidget* barrier_ = nullptr;
    QLabel* label_ = nullptr;
    QTimer* spinTimer_ = nullptr;
    // Where the keyboard was when the barrier took it.
    QPointer<QWidget> focusBefore_;
    int angle_ = 0;
};
