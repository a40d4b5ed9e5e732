// The booking page tab's card of the page's design.
#include "presentation/screens/citas/pagina_citas_tab.h"

#include "core/theme/app_theme.h"
#include "presentation/screens/citas/pagina_citas_tab_partes.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

namespace {

// A design to choose: its glyph, name and explanation, and a radio mark; the chosen one has a
// border twice as wide in the primary colour.
class TarjetaDeDiseno final : public QAbstractButton {
public:
    TarjetaDeDiseno(Icono glifo, const QString& nombre, const QString& explicacion, bool elegida,
                    QWidget* parent)
        : QAbstractButton(parent), elegida_(elegida) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(nombre);
        // A button keeps at least its wide hint; this card wraps its text to the width it gets.
        QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
        politica.setHeightForWidth(true);
        setSizePolicy(politica);
        const AppTheme& tema = AppTheme::of(parent);
        auto* fila = new QHBoxLayout(this);
        fila->setContentsMargins(16, 14, 16, 14);
        fila->setSpacing(14);
        auto* imagen = new QLabel(this);
        imagen->setPixmap(
            icono(glifo, elegida ? tema.primary : tema.onSurfaceVariant).pixmap(28, 28));
        fila->addWidget(imagen, 0, Qt::AlignTop);
        auto* columna = new QVBoxLayout;
        columna->setSpacing(4);
        columna->addWidget(etiquetaDeCampo(nombre, this));
        columna->addWidget(rotulo(explicacion, this, "apagado"));
        fila->addLayout(columna, 1);
        auto* marca = new QRadioButton(this);
        marca->setChecked(elegida);
        marca->setAttribute(Qt::WA_TransparentForMouseEvents);
        marca->setFocusPolicy(Qt::NoFocus);
        fila->addWidget(marca, 0, Qt::AlignVCenter);
        for (QWidget* hijo : findChildren<QWidget*>()) {
            hijo->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override { return layout()->totalHeightForWidth(ancho); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme& tema = AppTheme::of(this);
        const double grosor = elegida_ ? 2.0 : 1.0;
        p.setPen(QPen(elegida_ ? tema.primary : tema.line, grosor));
        p.setBrush(tema.surface);
        const double medio = grosor / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(medio, medio, -medio, -medio), 12, 12);
        if (hasFocus() && conTeclado_) {
            p.setPen(QPen(tema.primary, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 9, 9);
        }
    }

    void focusInEvent(QFocusEvent* event) override {
        conTeclado_ =
            event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

private:
    bool elegida_;
    bool conTeclado_ = false;
};

}  // namespace

QWidget* PaginaCitasTab::seccionDiseno() {
    return cajaDePaginaConLugar(lugarDeDisenos_);
}

QWidget* PaginaCitasTab::tarjetasDeDiseno() {
    auto* disenos = new QWidget;
    auto* columna = new QVBoxLayout(disenos);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    const std::array<std::tuple<const char*, const char*, Icono, const char*>, 2> lista = {
        std::tuple{"clara", "Clara", Icono::lista,
                   "Ordenada como un trámite: los 4 pasos siempre a la vista y letras sobrias. "
                   "Va bien en centros médicos con varios profesionales."},
        std::tuple{"cercana", "Cercana", Icono::corazon,
                   "Más cálida: letras redondeadas y botones grandes. Va bien en pediatría, "
                   "nutrición o psicología."}};
    for (const auto& [clave, nombre, glifo, explicacion] : lista) {
        const QString disenoDeLaTarjeta = QString::fromLatin1(clave);
        auto* tarjeta =
            new TarjetaDeDiseno(glifo, QString::fromUtf8(nombre), QString::fromUtf8(explicacion),
                                diseno_ == disenoDeLaTarjeta, disenos);
        tarjeta->setObjectName(QStringLiteral("pagina-diseno-") + disenoDeLaTarjeta);
        connect(tarjeta, &QAbstractButton::clicked, this,
                [this, disenoDeLaTarjeta] { elegirDiseno(disenoDeLaTarjeta); });
        columna->addWidget(tarjeta);
    }
    return disenos;
}

void PaginaCitasTab::elegirDiseno(const QString& diseno) {
    diseno_ = diseno;
    if (!propios_) {
        ponerColores(delDiseno(cargados_, diseno_));
    }
    refrescar();
}
