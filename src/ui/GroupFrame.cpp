#include "GroupFrame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>
#include <algorithm>

void GroupFrame::paintEvent(QPaintEvent* event)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const Look look{option.rect,  option.state, option.text,        option.palette.cacheKey(),
                    font().key(), style(),      devicePixelRatio(), option.direction};
    if (m_picture.isNull() || !(look == m_painted)) {
        m_picture = QPixmap(option.rect.size() * look.pixelRatio);
        m_picture.setDevicePixelRatio(look.pixelRatio);
        m_picture.fill(Qt::transparent);
        QPainter onPicture(&m_picture);
        onPicture.setFont(font());
        style()->drawComplexControl(QStyle::CC_GroupBox, &option, &onPicture, this);
        m_painted = look;
    }
    // Qt's raster engine hands a blend of 96 lines or more to its thread pool, and
    // waking those threads costs more than the blend: the picture is laid down in bands
    // of fewer lines, each the same blend clipped to its band.
    constexpr int kBand = 32;
    QPainter painter(this);
    for (const QRect& part : event->region())
        for (int top = part.top(); top <= part.bottom(); top += kBand) {
            painter.setClipRect(QRect(part.left(), top, part.width(), std::min(kBand, part.bottom() + 1 - top)));
            painter.drawPixmap(0, 0, m_picture);
        }
}
