#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

// Wraps a screen's content; while the loading state is on, a dimming barrier over the content takes
// every mouse and key event and shows a spinning arc with the loading label. The spinner's timer
// runs only while loading. When what runs can be stopped, a stop button appears under the label
// once the same label has stood for a while (a game that has not ended by then may hang); the
// keyboard moves to it, and Tab stays on it.
class AppIndicator : public QWidget {
    Q_OBJECT
public:
    explicit AppIndicator(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

    // How long a stoppable operation shows the same label before the stop button appears.
    static constexpr std::chrono::milliseconds kStopOfferDelay{10000};
    // Tests: a shorter delay for indicators created from now on.
    static void setStopOfferDelayForTesting(std::chrono::milliseconds delay);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void relayout();
    void paintBarrier();
    void showStopButton();
    void hideStopButton();

    QWidget* content_ = nullptr;
    QWidget* barrier_ = nullptr;
    QLabel* label_ = nullptr;
    QTimer* spinTimer_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QTimer* stopOfferTimer_ = nullptr;
    // The label the stop offer counts from; none while nothing stoppable runs.
    std::optional<QString> stoppableLabel_;
    // Where the keyboard was when the barrier took it.
    QPointer<QWidget> focusBefore_;
    int angle_ = 0;
};
