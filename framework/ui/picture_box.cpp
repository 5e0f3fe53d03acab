/*
 * Keeps the bitmap in the control and copies it into a QLabel each time it is set, and again once
 * the window is created.
 */
#include "framework/ui/picture_box.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

TuPianKuang::TuPianKuang() { SetTabStop(false); }

QWidget* TuPianKuang::MakeWidget(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void TuPianKuang::SetPicture(const WeiTuDuiXiangLei& bitmap)
{
    picture = bitmap;
    Apply();
}

void TuPianKuang::Apply()
{
    auto* label = qobject_cast<QLabel*>(Widget());
    if (label == nullptr)
        return;
    // A bitmap with no image empties the label.
    if (const QImage* image = picture.Image())
        label->setPixmap(QPixmap::fromImage(*image));
    else
        label->clear();
}

template class Object<TuPianKuang, WindowControl>;
