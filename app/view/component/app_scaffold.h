#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>

class AppIndicator;
class AppMenuBar;
class MyAppBar;
class QVBoxLayout;

// The frame of every screen: the optional header with the criteria section and the update bars
// below it, the screen's content, the account menu and the notice list over them, all inside the
// loading indicator, and the player dialog over everything.
//
// The notice list and the player dialog are hidden until asked for. They are built when the
// scaffold is first shown; on the window's very first showing, just after the first frame is on
// screen, so that the window does not wait for them.
class AppScaffold : public QWidget {
    Q_OBJECT
public:
    // A text fetched each time it is shown, so it follows language changes; empty when absent.
    using Text = std::function<QString()>;

    struct Fields {
        bool showHeader = true;
        // Only together with the header.
        bool showCriteriaSection = false;
        bool hideAccountArea = false;
        Text title;
        Text subTitle;
        QColor backgroundColor = QColor(0xf4, 0xf7, 0xf7);
    };

    // Takes ownership of `content`.
    AppScaffold(Fields fields, QWidget* content, QWidget* parent = nullptr);

    const Fields& fields() const { return fields_; }
    QWidget* content() const { return content_; }
    MyAppBar* appBar() const { return appBar_; }
    AppMenuBar* menuBar() const { return menuBar_; }
    AppIndicator* indicator() const { return indicator_; }

    // The header height for a frame `frameHeight` high.
    static int headerHeightFor(int frameHeight);

    // Places the pieces that other parts of the program provide. Each takes ownership of its
    // widget and replaces a previous one; the slots below the header exist only with a header,
    // and their widget is deleted when there is none.
    // Under the header, above everything else (the offline banner).
    void setBanner(QWidget* widget);
    void setCriteriaSection(QWidget* widget);
    void setPlatformUpdateBar(QWidget* widget);
    void setGameUpdateBar(QWidget* widget);
    // Over the content and the menu, inside the loading indicator; sized to the whole frame.
    void setNoticeList(QWidget* widget);
    // Over everything; sized to the whole frame.
    void setPlayerDialog(QWidget* widget);

    // Builds the player dialog for every scaffold shown afterwards, as a child of `parent`, the
    // scaffold it covers.
    using OverlayFactory = std::function<QWidget*(QWidget* parent)>;
    static void setPlayerDialogFactory(OverlayFactory factory);
    // Builds the launcher's update bar for every scaffold with a header created afterwards;
    // `parent` is the scaffold, whose height the bar follows.
    static void setPlatformUpdateBarFactory(OverlayFactory factory);
    // Builds the notice list for every scaffold shown afterwards, as a child of `parent`, the
    // area it covers.
    static void setNoticeListFactory(OverlayFactory factory);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildOverlays();
    void relayout();
    void relayoutStack();
    static void fillSlot(QWidget* slot, QWidget* widget);

    Fields fields_;
    QWidget* content_ = nullptr;
    AppIndicator* indicator_ = nullptr;
    QWidget* stack_ = nullptr;
    QWidget* column_ = nullptr;
    MyAppBar* appBar_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    QWidget* criteriaSlot_ = nullptr;
    QWidget* platformUpdateSlot_ = nullptr;
    QWidget* gameUpdateSlot_ = nullptr;
    QWidget* contentArea_ = nullptr;
    AppMenuBar* menuBar_ = nullptr;
    QPointer<QWidget> noticeList_;
    QPointer<QWidget> playerDialog_;
    bool overlaysBuilt_ = false;
    // The window whose first frame the overlays wait for.
    QPointer<QWindow> firstFrameWindow_;
};
