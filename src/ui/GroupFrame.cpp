#include "GroupFrame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>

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
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, m_picture);
}
