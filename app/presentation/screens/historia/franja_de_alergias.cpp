/*
 * Decides how a list of allergies and a status word look, then paints that on a framed strip. The
 * decision is a plain function that touches no widget. The constructor builds the icon and the
 * label once, and both the first content and later changes go through `poner`, which asks that
 * function again and restyles the same widgets.
 */
#include "presentation/screens/historia/franja_de_alergias.h"

#include "core/theme/app_theme.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

AspectoDeAlergias aspectoDeAlergias(const std::vector<HcAlergia>& alergias, const QString& estado) {
    // Entries win over `estado`: one allergy makes the strip red even when the status is
    // "sin_conocidas".
    if (!alergias.empty()) {
        QStringList nombres;
        for (const HcAlergia& a : alergias) {
            nombres << (a.gravedad == u"grave" ? a.sustancia + QStringLiteral(" (GRAVE)")
                                               : a.sustancia);
        }
        return {TonoDeAlergias::rojo, QStringLiteral("ALERGIAS: ") + nombres.join(u" · ")};
    }
    if (estado == u"sin_conocidas") {
        return {TonoDeAlergias::verde, QStringLiteral("Sin alergias conocidas")};
    }
    // An empty or unknown status ends here, so a missing answer never reads as "no allergies".
    return {TonoDeAlergias::ambar, QStringLiteral("Alergias: no se ha preguntado")};
}

FranjaDeAlergias::FranjaDeAlergias(const std::vector<HcAlergia>& alergias, const QString& estado,
                                   QWidget* parent)
    : QFrame(parent), icono_(new QLabel(this)), texto_(rotulo(QString(), this)) {
    setObjectName(QStringLiteral("franja-alergias"));
    texto_->setObjectName(QStringLiteral("franja-alergias-texto"));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 10, 14, 10);
    fila->setSpacing(10);
    fila->addWidget(icono_, 0, Qt::AlignTop);
    fila->addWidget(texto_, 1);
    poner(alergias, estado);
}

void FranjaDeAlergias::poner(const std::vector<HcAlergia>& alergias, const QString& estado) {
    const AspectoDeAlergias aspecto = aspectoDeAlergias(alergias, estado);
    tono_ = aspecto.tono;
    const char* rol = "clinico-ambar";
    QRgb color = AppColors::kAmbar;
    if (tono_ == TonoDeAlergias::rojo) {
        rol = "clinico-rojo";
        color = AppColors::kRojo;
    } else if (tono_ == TonoDeAlergias::verde) {
        rol = "clinico-verde";
        color = AppColors::kVerde;
    }
    setProperty("rol", QString::fromLatin1(rol));
    // Qt does not re-evaluate style sheet selectors when a dynamic property changes, so the style
    // is taken off and applied again.
    style()->unpolish(this);
    style()->polish(this);
    texto_->setText(aspecto.texto);
    style()->unpolish(texto_);
    style()->polish(texto_);
    // Green and amber share this icon; colour and text tell them apart.
    const Icono cual = tono_ == TonoDeAlergias::rojo ? Icono::advertencia : Icono::informacion;
    icono_->setPixmap(icono(cual, QColor(color)).pixmap(20, 20));
}

QString FranjaDeAlergias::texto() const {
    return texto_->text();
}
