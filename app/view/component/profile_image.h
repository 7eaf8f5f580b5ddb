#pragma once

#include <QAbstractButton>

// The account picture of the header: the no-user picture in a small white box and a drop-down
// arrow. Pressing it opens or closes the account menu.
class ProfileImage : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProfileImage(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The picture shown for every account, decoded once per process.
    static const QPixmap& noUserPicture();
    // Starts decoding it on the thread pool, for a `noUserPicture` to come.
    static void preloadNoUserPicture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
};
