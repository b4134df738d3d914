// A picture that keeps its proportions when scaled into its box and reports clicks.
#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

class Picture : public QLabel {
    Q_OBJECT
public:
    explicit Picture(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }
    // Call after the geometry is set: the picture is scaled to the box.
    void SetPicture(const QPixmap& picture) {
        QPixmap scaled = picture.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                        Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(devicePixelRatioF());
        setPixmap(scaled);
    }

signals:
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit Click();
    }
};
