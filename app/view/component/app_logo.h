#pragma once

#include <QPixmap>
#include <QWidget>

// The product logo at a given width, aspect kept. The scaled picture is cached and made again only
// when the width or the screen's pixel ratio changes.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    explicit AppLogo(int logoWidth = 0, QWidget* parent = nullptr);

    int logoWidth() const { return logoWidth_; }
    void setLogoWidth(int logoWidth);
    // The height that keeps the picture's aspect at `logoWidth`; 0 without a picture.
    int heightForLogoWidth(int logoWidth) const;

    QSize sizeHint() const override;

    // The logo as shipped, decoded once per process.
    static const QPixmap& source();
    // Starts decoding it on the thread pool, for a `source` to come.
    static void preload();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int logoWidth_ = 0;
    QPixmap scaled_;
};
