#pragma once

#include <QColor>
#include <QWidget>

// What the window shows from its first frame until the application has drawn its own: the
// pages' background of the desktop's brightness with the product's mark in the middle. The host
// paints it without app.so, so the first frame does not wait for the application and the
// plug-ins to load.
class HostSplash : public QWidget {
    Q_OBJECT
public:
    explicit HostSplash(QWidget* parent = nullptr);

    bool painted() const { return painted_; }
    QColor background() const { return background_; }

    // The side of the mark, as the application's splash draws it.
    static constexpr int kMarkSide = 64;

Q_SIGNALS:
    // The first paint has been made.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    bool painted_ = false;
};
