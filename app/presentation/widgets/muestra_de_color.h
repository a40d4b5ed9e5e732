#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>

class QLineEdit;
class QPushButton;

// A colour's swatch beside its code field: 36 × 36, outlined, with rounded corners, filled
// with the colour the field's text gives (transparent while it gives none) and drawn again as
// that text changes. With `conPipeta`, a small pipette sits in its lower right corner, in the
// text colour for the swatch (for white while there is no colour) at 70 % opacity.
class MuestraDeColor final : public QAbstractButton {
public:
    MuestraDeColor(const QLineEdit* campo, bool conPipeta, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<const QLineEdit> campo_;
    bool conPipeta_;
};

// A colour theme's chip ("variante" "chip") named `clave`: `nombre` after a dot of the colour
// `principal` gives, or of `siNoEsColor` while it gives none.
QPushButton* chipDeTema(const QString& nombre, const QString& principal, const QString& clave,
                        QWidget* parent, const QColor& siNoEsColor = QColor(Qt::transparent));
