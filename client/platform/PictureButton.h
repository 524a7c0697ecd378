#pragma once
// A button drawn with pictures of the image list: normal "<key>_1", hover "<key>", greyed
// "<key>_2" while disabled. To assistive technology it is an ordinary push button.

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

namespace q5 {

// Picture of the image list by key ("login_1"); a null pixmap for an unknown key.
QPixmap ImageByKey(const QString& key);
bool HasImage(const QString& key);

class PictureButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PictureButton(QWidget* parent = nullptr);
    PictureButton(const QString& baseKey, const QString& accessibleName, QWidget* parent = nullptr);

    // Pictures from baseKey: normal baseKey+"_1", hover baseKey, greyed baseKey+"_2" (when present),
    // or greyedKey for a face whose greyed picture is another face's.
    void SetImageKeys(const QString& baseKey, const QString& greyedKey = {});
    // Shows exactly this picture now (forms that pick pictures themselves, as the design does).
    void ShowImage(const QString& key);
    QString currentImageKey() const { return current_; }
    QString baseKey() const { return base_; }
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;

  signals:
    void hoverChanged(bool hovered);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void UpdateImage();

    QString base_;
    QString greyed_;
    QString current_;
    QPixmap pixmap_;
    bool hovered_ = false;
};

}  // namespace q5
