#pragma once

#include <QGroupBox>
#include <QPixmap>
#include <QStyle>

// A group box that paints its frame and title from a picture made once for each size
// and look. The controls inside are not opaque, so every change to one repaints the
// box beneath it; the style would load the frame's image and lay out the title anew
// each time, which made up a tenth of a move through a list with its record beside it.
class GroupFrame : public QGroupBox
{
public:
    GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the picture depends on.
    struct Look {
        QRect rect;
        QStyle::State state;
        QString title;
        qint64 palette = 0;
        QString font;
        const QStyle* style = nullptr;
        qreal pixelRatio = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Look&) const = default;
    };

    Look m_painted;
    QPixmap m_picture;
};
