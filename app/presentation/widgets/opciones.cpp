/*
 * Provides choice controls built on checkable buttons: rows of chips, joined segments and a
 * switch, alone or in a row with texts. Chips and segments carry their value in the "valor"
 * property, which the selection methods read back, so the buttons' checked state is the only
 * record of the choice. Chips and segments announce clicks and stay silent when set by code, while
 * a switch row forwards each change of its switch.
 */
#include "presentation/widgets/opciones.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Chips and segments share this builder; the "valor" property set here is what the lookups
// compare, so it must stay in step with their reads.
QPushButton* boton(const Opcion& opcion, const QString& variante, QWidget* parent) {
    auto* b = new QPushButton(opcion.etiqueta, parent);
    b->setCheckable(true);
    b->setProperty("variante", variante);
    b->setProperty("valor", opcion.valor);
    b->setCursor(Qt::PointingHandCursor);
    if (!opcion.clave.isEmpty()) {
        b->setObjectName(opcion.clave);
    }
    return b;
}

}  // namespace

ChoiceChips::ChoiceChips(const QList<Opcion>& opciones, bool multiple, QWidget* parent)
    : QWidget(parent), multiple_(multiple) {
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    grupo_.setExclusive(!multiple);
    for (const Opcion& opcion : opciones) {
        QPushButton* chip = boton(opcion, QStringLiteral("chip"), this);
        grupo_.addButton(chip);
        chips_.append(chip);
        fila->addWidget(chip);
        // clicked, unlike toggled, does not fire on setChecked, so restoring a selection by code
        // emits nothing. In a multiple row it also fires when a chip is switched off: the signal
        // names the chip touched, and seleccionados() tells what is left.
        connect(chip, &QPushButton::clicked, this,
                [this, valor = opcion.valor] { Q_EMIT seleccionCambiada(valor); });
    }
    fila->addStretch();
}

// With several chips checked, this is the first in the row's order, not the first clicked; with
// none, an empty string.
QString ChoiceChips::seleccion() const {
    const QStringList elegidos = seleccionados();
    return elegidos.isEmpty() ? QString() : elegidos.first();
}

QStringList ChoiceChips::seleccionados() const {
    QStringList valores;
    for (const QPushButton* chip : chips_) {
        if (chip->isChecked()) {
            valores.append(chip->property("valor").toString());
        }
    }
    return valores;
}

void ChoiceChips::setSeleccion(const QString& valor) {
    // An empty value clears the row instead of looking for a chip whose value is empty.
    setSeleccionados(valor.isEmpty() ? QStringList() : QStringList{valor});
}

void ChoiceChips::setSeleccionados(const QStringList& valores) {
    // An exclusive group refuses to clear its last checked button.
    grupo_.setExclusive(false);
    for (QPushButton* chip : chips_) {
        chip->setChecked(valores.contains(chip->property("valor").toString()));
    }
    // Exclusivity has to come back for a single-choice row, or later clicks would pile up checked
    // chips.
    grupo_.setExclusive(!multiple_);
}

// The first chip with that value, or null when there is none, so callers must check before using
// it.
QPushButton* ChoiceChips::chip(const QString& valor) const {
    for (QPushButton* c : chips_) {
        if (c->property("valor").toString() == valor) {
            return c;
        }
    }
    return nullptr;
}

// Moves the chips into a wrapping row. The button group, the click connections and the chip list
// do not depend on the parent, so selection and signals go on as before.
void ChoiceChips::partirEnLineas(int hueco) {
    auto* lineas = new FilaQueSeParte(this, hueco);
    // Taken by another parent, each chip leaves the row's layout by itself.
    for (QPushButton* chip : std::as_const(chips_)) {
        lineas->agregar(chip);
    }
    QLayout* fila = layout();
    // takeAt hands the item over to the caller, who must delete it. What is left by now is the
    // trailing stretch, which would otherwise take space beside the wrapped lines.
    while (QLayoutItem* resto = fila->takeAt(0)) {
        delete resto;
    }
    fila->addWidget(lineas);
}

SegmentedButton::SegmentedButton(const QList<Opcion>& segmentos, bool showSelectedIcon,
                                 QWidget* parent)
    : QWidget(parent), conMarca_(showSelectedIcon) {
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    // Joined: each segment after the first draws no left border of its own.
    fila->setSpacing(0);
    grupo_.setExclusive(true);
    for (int i = 0; i < segmentos.size(); ++i) {
        QPushButton* b = boton(segmentos[i], QStringLiteral("segmento"), this);
        const bool solo = segmentos.size() == 1;
        // A lone segment is tested first, because index 0 would also match "primero". Three
        // segments give "primero", "medio" and "ultimo"; two have no "medio".
        b->setProperty("posicion", solo                        ? QStringLiteral("solo")
                                   : i == 0                    ? QStringLiteral("primero")
                                   : i == segmentos.size() - 1 ? QStringLiteral("ultimo")
                                                               : QStringLiteral("medio"));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The id is the index in the list, which lets checkedId() and idClicked be used directly
        // as positions in segmentos_.
        grupo_.addButton(b, i);
        segmentos_.append(b);
        fila->addWidget(b);
    }
    connect(&grupo_, &QButtonGroup::idClicked, this, [this](int indice) {
        // The mark moves before the signal goes out, so a listener already sees the icons of the
        // new choice.
        marcar();
        Q_EMIT cambiado(indice, segmentos_[indice]->property("valor").toString());
    });
    marcar();
}

QString SegmentedButton::seleccion() const {
    const int i = indiceSeleccionado();
    // checkedId() is -1 while no segment is checked, which must not reach the list as an index.
    return i < 0 ? QString() : segmentos_[i]->property("valor").toString();
}

int SegmentedButton::indiceSeleccionado() const {
    return grupo_.checkedId();
}

// The exclusive group unchecks the previous segment by itself. A value that no segment has leaves
// the choice as it was, and `cambiado` is not emitted in either case.
void SegmentedButton::setSeleccion(const QString& valor) {
    for (QPushButton* b : segmentos_) {
        if (b->property("valor").toString() == valor) {
            b->setChecked(true);
        }
    }
    // idClicked does not fire for a change by code, so the mark has to be refreshed by hand.
    marcar();
}

void SegmentedButton::marcar() {
    if (!conMarca_) {
        return;
    }
    const QColor color = AppTheme::of(this).primary;
    for (QPushButton* b : segmentos_) {
        // Every segment is written, not just the new one, so the mark also leaves the segment that
        // lost the choice.
        b->setIcon(b->isChecked() ? icono(Icono::checkCirculo, color) : QIcon());
    }
}

AppSwitch::AppSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AppSwitch::paintEvent(QPaintEvent*) {
    const AppTheme& tema = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pista = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radio = pista.height() / 2;
    const bool encendido = isChecked();
    QColor fondo = encendido ? tema.primary : tema.line;
    QColor perilla = encendido ? tema.onPrimary : tema.onSurfaceVariant;
    // Replaces the colours of both states; a disabled switch still shows its state by the size and
    // side of its knob.
    if (!isEnabled()) {
        fondo = conOpacidad(tema.onSurface, 0.12);
        perilla = conOpacidad(tema.onSurface, 0.38);
    }
    if (hasFocus()) {
        // The keyboard focus: a dark ring that shows on both the tinted and the empty track.
        p.setPen(QPen(tema.onSurface, 2));
    } else {
        p.setPen(encendido ? Qt::NoPen : QPen(tema.onSurfaceVariant, 1.5));
    }
    p.setBrush(fondo);
    p.drawRoundedRect(pista, radio, radio);
    // The gap at the side matches those above and below: on a track 26 high, the knob is 18 wide
    // with gaps of 4 when on, and 12 wide with gaps of 7 when off.
    const qreal lado = encendido ? pista.height() - 8 : pista.height() - 14;
    const qreal x = encendido ? pista.right() - 4 - lado : pista.left() + 7;
    p.setPen(Qt::NoPen);
    p.setBrush(perilla);
    p.drawEllipse(QRectF(x, pista.center().y() - lado / 2, lado, lado));
}

SwitchRow::SwitchRow(const QString& titulo, const QString& subtitulo, QWidget* parent)
    : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 8, 0, 8);
    fila->setSpacing(16);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* t = textoPlano(titulo, this);
    t->setObjectName(QStringLiteral("switch-row-titulo"));
    t->setWordWrap(true);
    QFont fuente = t->font();
    fuente.setPixelSize(15);
    t->setFont(fuente);
    textos->addWidget(t);
    subtitulo_ = textoPlano(subtitulo, this);
    subtitulo_->setObjectName(QStringLiteral("switch-row-subtitulo"));
    subtitulo_->setWordWrap(true);
    subtitulo_->setProperty("rol", QStringLiteral("apagado"));
    // A hidden label takes no room in the layout, so a row without a subtitle does not keep an
    // empty line.
    subtitulo_->setVisible(!subtitulo.isEmpty());
    textos->addWidget(subtitulo_);
    // The stretch of 1 gives the texts all the spare width and keeps the switch at the row's far
    // end.
    fila->addLayout(textos, 1);
    interruptor_ = new AppSwitch(this);
    interruptor_->setObjectName(QStringLiteral("switch-row-interruptor"));
    fila->addWidget(interruptor_, 0, Qt::AlignVCenter);
    // toggled fires on any change of state, so setChecked() with a different value reaches the
    // row's listeners as a click does; with the same value nothing goes out.
    connect(interruptor_, &AppSwitch::toggled, this, &SwitchRow::toggled);
}

// Adds a new label at the front of the row, so call it once per row. The cast relies on the
// constructor having installed a QHBoxLayout.
void SwitchRow::ponerGlifo(Icono glifo, const QColor& color) {
    auto* marca = new QLabel(this);
    marca->setObjectName(QStringLiteral("switch-row-glifo"));
    marca->setPixmap(icono(glifo, color).pixmap(22, 22));
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, marca, 0, Qt::AlignVCenter);
}

bool SwitchRow::isChecked() const {
    return interruptor_->isChecked();
}

void SwitchRow::setChecked(bool encendido) {
    interruptor_->setChecked(encendido);
}

void SwitchRow::setTitulo(const QString& titulo) {
    // The title has no member of its own and is found by the name the constructor gives it. Both
    // strings must stay equal, or the lookup returns null and is dereferenced.
    findChild<QLabel*>(QStringLiteral("switch-row-titulo"), Qt::FindDirectChildrenOnly)
        ->setText(titulo);
}

void SwitchRow::setSubtitulo(const QString& subtitulo) {
    subtitulo_->setText(subtitulo);
    subtitulo_->setVisible(!subtitulo.isEmpty());
}

QString SwitchRow::subtitulo() const {
    return subtitulo_->text();
}

// Makes the whole row act as the switch, through click(), so the change follows the same signals
// as a click on the switch. A press on the enabled switch is accepted by the button and does not
// arrive here, so it toggles once. Releasing outside the row cancels.
void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled() &&
        rect().contains(event->position().toPoint())) {
        interruptor_->click();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SwitchRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Disabling the row disables the switch inside it, whose colours depend on isEnabled(), so
        // it has to be painted again.
        interruptor_->update();
    }
    QWidget::changeEvent(event);
}
