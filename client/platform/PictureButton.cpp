#include "client/platform/PictureButton.h"

#include <QEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

// The pictures live in this static library: registered on first use, since the linker drops an
// unreferenced resource object.
static void InitImages() {
    Q_INIT_RESOURCE(images);
}

namespace q5 {

namespace {
QString ImagePath(const QString& key) {
    return QStringLiteral(":/images/%1.svg").arg(key);
}
}  // namespace

bool HasImage(const QString& key) {
    static const bool registered = (InitImages(), true);
    (void)registered;
    return !key.isEmpty() && QFile::exists(ImagePath(key));
}

QPixmap ImageByKey(const QString& key) {
    if (!HasImage(key))
        return {};
    return QPixmap(ImagePath(key));
}

PictureButton::PictureButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

PictureButton::PictureButton(const QString& baseKey, const QString& accessibleName, QWidget* parent)
    : PictureButton(parent) {
    setAccessibleName(accessibleName);
    SetImageKeys(baseKey);
}

void PictureButton::SetImageKeys(const QString& baseKey, const QString& greyedKey) {
    base_ = baseKey;
    greyed_ = greyedKey.isEmpty() ? baseKey + QStringLiteral("_2") : greyedKey;
    UpdateImage();
}

void PictureButton::ShowImage(const QString& key) {
    current_ = key;
    pixmap_ = ImageByKey(key);
    updateGeometry();
    update();
}

void PictureButton::UpdateImage() {
    if (base_.isEmpty())
        return;
    // A disabled button keeps its greyed picture whatever the pointer does.
    QString key = base_ + QStringLiteral("_1");
    if (!isEnabled()) {
        if (HasImage(greyed_))
            key = greyed_;
    } else if (hovered_) {
        key = base_;
    }
    ShowImage(key);
}

QSize PictureButton::sizeHint() const {
    return pixmap_.isNull() ? QSize(61, 26) : pixmap_.size();
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!pixmap_.isNull()) {
        // A picture keeps its shape in a button of another one: scaled to fit, centred.
        QRect target(QPoint(), pixmap_.size().scaled(size(), Qt::KeepAspectRatio));
        target.moveCenter(rect().center());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(target, pixmap_);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    }
}

void PictureButton::enterEvent(QEnterEvent* e) {
    hovered_ = true;
    UpdateImage();
    emit hoverChanged(true);
    QAbstractButton::enterEvent(e);
}

void PictureButton::leaveEvent(QEvent* e) {
    hovered_ = false;
    UpdateImage();
    emit hoverChanged(false);
    QAbstractButton::leaveEvent(e);
}

void PictureButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange)
        UpdateImage();
    QAbstractButton::changeEvent(e);
}

void PictureButton::keyPressEvent(QKeyEvent* e) {
    // Space is handled by the base class; Enter activates a focused button like a push button.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && isEnabled()) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

}  // namespace q5
