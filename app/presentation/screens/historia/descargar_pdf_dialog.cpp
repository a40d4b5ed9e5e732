/*
 * Lets the user choose what a patient's PDF holds, the complete history or one finalised
 * consultation, and whether the copy is signed. elegirPdf turns the clinical file into a
 * ValoresDePdf and hands it to a coroutine that builds the sheet, waits for it to close and
 * returns the choice, or nothing unless it was accepted. Inside the sheet, DialogoDePdf holds that
 * ValoresDePdf as the one record of the choice: handlers write to it, and pintar() brings the
 * cards, the drop-down and the download button into line with it. The free functions at the top
 * compose the texts shown, from the drop-down's labels to the note about drafts.
 */
#include "presentation/screens/historia/descargar_pdf_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "domain/entities/consulta_clinica.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <memory>
#include <utility>

// Joins the parts that exist with " · ", so a consultation without a reason gives just "date ·
// professional" and no dangling separator. With no creation time, professional or reason the label
// is an empty string. The creation time is converted to local time before formatting, so the day
// shown is the one of this computer's time zone.
QString etiquetaDeConsultaParaPdf(const HcConsulta& consulta) {
    QStringList partes;
    if (consulta.creadaAt) {
        partes << formatearFecha(consulta.creadaAt->toLocalTime(), u"d 'de' MMMM 'de' y, HH:mm");
    }
    if (!consulta.profesional.trimmed().isEmpty()) {
        partes << consulta.profesional;
    }
    const QString motivo = consulta.textos.valor(u"motivo").value_or(QString()).trimmed();
    if (!motivo.isEmpty()) {
        partes << motivo;
    }
    return partes.join(u" · "_qs);
}

// One finalised consultation takes the singular wording without a number; other counts are written
// out, so 3 gives "las 3 consultas finalizadas".
QString detalleDeHistoriaCompleta(qsizetype finalizadas) {
    const QString cuantas =
        finalizadas == 1 ? u"la consulta finalizada"_qs
                         : u"las "_qs + QString::number(finalizadas) + u" consultas finalizadas"_qs;
    return u"Datos del paciente, alergias, medicación, antecedentes y "_qs + cuantas + u"."_qs;
}

QString detalleDeUnaConsulta(bool hayFinalizadas) {
    return hayFinalizadas ? u"Para entregar al paciente: la consulta con sus alergias, su "
                            u"medicación y un espacio para firmar a mano."_qs
                          : u"Todavía no hay consultas finalizadas."_qs;
}

// Returns nothing for zero or fewer, which the dialog takes as "add no line"; 1 has its own
// singular sentence because verb and pronoun change too, not just the noun.
std::optional<QString> notaDeBorradores(qsizetype borradores) {
    if (borradores <= 0) {
        return std::nullopt;
    }
    if (borradores == 1) {
        return u"Hay 1 consulta en borrador: no sale en el PDF hasta finalizarla."_qs;
    }
    return u"Hay "_qs + QString::number(borradores) +
           u" consultas en borrador: no salen en el PDF hasta finalizarlas."_qs;
}

// Builds the dialog's starting state. With a consultaId the dialog opens on that single
// consultation; without one it opens on the complete history, with the first finalised
// consultation preselected in case the user switches cards. The given id is taken as it comes,
// without being looked up in the finalised list.
ValoresDePdf ValoresDePdf::de(const HcFicha& ficha, const std::optional<QString>& consultaId,
                              bool puedeFirmar) {
    ValoresDePdf v;
    for (const HcConsulta& c : ficha.consultas) {
        if (c.finalizada()) {
            v.finalizadas.append({.id = c.id, .etiqueta = etiquetaDeConsultaParaPdf(c)});
        }
    }
    // Whatever is not finalised counts as a draft: 5 consultations with 3 finalised leave 2. The
    // size is converted to qsizetype first so that the subtraction is signed.
    v.borradores = qsizetype(ficha.consultas.size()) - v.finalizadas.size();
    v.completa = !consultaId.has_value();
    if (consultaId) {
        v.consulta = consultaId;
    } else if (!v.finalizadas.isEmpty()) {
        // The first in the file's own order, as nothing is sorted here. With no finalised
        // consultation and no given id, consulta stays empty.
        v.consulta = v.finalizadas.front().id;
    }
    v.puedeFirmar = puedeFirmar;
    // The signature starts switched on for whoever may sign.
    v.firmar = puedeFirmar;
    return v;
}

// An empty consultaId in the result means the complete history. The consultation picked earlier
// stays in consulta while completa is set, so going back to the single-consultation card finds it
// again. firmarCopia is masked by puedeFirmar, so firmar alone can't ask for a signature.
EleccionPdf ValoresDePdf::eleccion() const {
    return {.consultaId = completa ? std::nullopt : consulta, .firmarCopia = puedeFirmar && firmar};
}

namespace {

constexpr int kAnchoDePdf = 480;

// A selectable card: the glyph, the title over its explanatory line and a radio mark at the
// end. Taps only choose it while it is active; an inactive one is drawn at half opacity.
class OpcionDePdf final : public QAbstractButton {
public:
    OpcionDePdf(const QString& clave, Icono glifo, const QString& titulo, const QString& detalle,
                QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName(clave);
        setCheckable(true);
        // The cards don't exclude each other by themselves: the dialog's pintar() sets both from
        // the single value completa.
        setAutoExclusive(false);
        QSizePolicy ajuste(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Makes the enclosing layout ask the card for its height at the width it gets, which
        // QWidget answers from the card's own layout. Without it, text that wraps at a narrow
        // width would not make the card taller.
        ajuste.setHeightForWidth(true);
        setSizePolicy(ajuste);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(titulo);
        setAccessibleDescription(detalle);
        const AppTheme& tema = AppTheme::of(parent);
        auto* linea = new QHBoxLayout(this);
        // Room at the end for the radio mark.
        linea->setContentsMargins(14, 12, 14 + kMarca + 12, 12);
        linea->setSpacing(12);
        auto* dibujo = new QLabel(this);
        dibujo->setPixmap(icono(glifo, tema.primary).pixmap(24, 24));
        linea->addWidget(dibujo, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        QLabel* cabeza = rotulo(titulo, this);
        cabeza->setObjectName(clave + u"-titulo"_qs);
        QFont fuerte = cabeza->font();
        fuerte.setWeight(QFont::DemiBold);
        cabeza->setFont(fuerte);
        textos->addWidget(cabeza);
        QLabel* explicacion = notaPequena(detalle, this);
        explicacion->setObjectName(clave + u"-detalle"_qs);
        textos->addWidget(explicacion);
        linea->addLayout(textos, 1);
        // Mouse events pass through the labels, so a press on the glyph or the text lands on the
        // button itself.
        for (QLabel* l : {dibujo, cabeza, explicacion}) {
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

    // setGraphicsEffect() takes ownership and deletes the effect it replaces, so passing null both
    // removes and frees the veil. The test for an existing effect keeps a repeated call with false
    // from building another one.
    void ponerActiva(bool activa) {
        setEnabled(activa);
        if (activa) {
            setGraphicsEffect(nullptr);
        } else if (!graphicsEffect()) {
            auto* velo = new QGraphicsOpacityEffect(this);
            velo->setOpacity(0.5);
            setGraphicsEffect(velo);
        }
    }

    // Both hints come from the card's layout, through QWidget, and so follow the texts inside it.
    QSize sizeHint() const override { return QWidget::sizeHint(); }
    QSize minimumSizeHint() const override { return QWidget::minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool elegida = isChecked();
        // A pen is centred on its path, so the box is inset by half the line width: 0.8 for the
        // chosen card's 1.6. Otherwise the outer half of the border would be clipped at the
        // widget's edge.
        const qreal grosor = elegida ? 1.6 : 1.0;
        const QRectF caja =
            QRectF(rect()).adjusted(grosor / 2, grosor / 2, -grosor / 2, -grosor / 2);
        QPainterPath borde;
        borde.addRoundedRect(caja, 12, 12);
        if (elegida) {
            p.fillPath(borde, conOpacidad(tema.primary, 0.08));
        }
        p.setPen(QPen(elegida ? tema.primary : tema.line, grosor));
        p.drawPath(borde);

        // The radio mark, centred on the card's height.
        const QRectF marca(width() - 14 - kMarca, (height() - kMarca) / 2.0, kMarca, kMarca);
        // The mark ends 14 pixels from the right edge and is 20 wide, so it takes up the last 34
        // of the 46 pixels the layout's right margin keeps free, leaving 12 between text and mark.
        // The ring is inset by 1, half its 2-pixel pen, to stay within those 20; the dot of a
        // chosen card has a radius of 20 / 4 = 5.
        p.setPen(QPen(elegida ? tema.primary : tema.onSurfaceVariant, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(marca.adjusted(1, 1, -1, -1));
        if (elegida) {
            p.setPen(Qt::NoPen);
            p.setBrush(tema.primary);
            p.drawEllipse(marca.center(), kMarca / 4.0, kMarca / 4.0);
        }
        if (focoDeTeclado_) {
            p.setPen(QPen(conOpacidad(tema.primary, 0.5), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(caja.adjusted(3, 3, -3, -3), 9, 9);
        }
    }

    // Only a tap chooses the card; tapping the chosen one keeps it chosen.
    void nextCheckState() override { setChecked(true); }

    // The focus ring only for the keyboard: the border already shows the card a tap chose.
    void focusInEvent(QFocusEvent* evento) override {
        focoDeTeclado_ =
            evento->reason() == Qt::TabFocusReason || evento->reason() == Qt::BacktabFocusReason;
        // The base handler requests the repaint that shows the ring, so it has to be called here
        // and likewise when focus leaves.
        QAbstractButton::focusInEvent(evento);
    }
    void focusOutEvent(QFocusEvent* evento) override {
        focoDeTeclado_ = false;
        QAbstractButton::focusOutEvent(evento);
    }

private:
    static constexpr int kMarca = 20;
    bool focoDeTeclado_ = false;
};

// A line of the dialog's small print: a 16-pixel glyph in the hint colour and the text.
QWidget* notaDePdf(Icono glifo, const QString& texto, const QString& clave, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* nota = new QWidget(parent);
    nota->setObjectName(clave);
    auto* linea = new QHBoxLayout(nota);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(8);
    auto* dibujo = new QLabel(nota);
    dibujo->setPixmap(icono(glifo, tema.onSurfaceVariant).pixmap(16, 16));
    linea->addWidget(dibujo, 0, Qt::AlignTop);
    QLabel* dicho = notaPequena(texto, nota);
    dicho->setObjectName(clave + u"-texto"_qs);
    linea->addWidget(dicho, 1);
    return nota;
}

// The red PDF glyph in its lightly red box, beside the title.
QLabel* cabezaDePdf(QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* caja = new QLabel(parent);
    caja->setObjectName(u"pdf-elegir-icono"_qs);
    constexpr int kLado = 40;
    const qreal escala = parent->devicePixelRatioF();
    // The pixmap is sized in device pixels and then told its ratio, so the drawing below keeps
    // using logical coordinates: at a ratio of 2 it has 80 × 80 pixels but is painted as 40 × 40,
    // and stays sharp.
    QPixmap lienzo(QSize(kLado, kLado) * escala);
    lienzo.setDevicePixelRatio(escala);
    lienzo.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // label takes it.
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(conOpacidad(tema.error, 0.12));
        p.drawRoundedRect(QRectF(0, 0, kLado, kLado), 10, 10);
        pintarIcono(p, Icono::pdf, QRectF(8, 8, kLado - 16, kLado - 16), tema.error);
    }
    caja->setPixmap(lienzo);
    caja->setFixedSize(kLado, kLado);
    return caja;
}

// The dialog's content. It keeps the choice in ValoresDePdf and only shows it.
class DialogoDePdf final : public QWidget {
public:
    // Builds the controls from the starting values and connects each to the field it changes. The
    // closing pintar() needs both cards and the drop-down's block to exist, so it must stay after
    // them.
    DialogoDePdf(ValoresDePdf valores, const QString& nombre) : valores_(std::move(valores)) {
        const AppTheme& tema = AppTheme::of(this);
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(12);

        QLabel* paciente = rotulo(nombre, this);
        paciente->setObjectName(u"pdf-paciente"_qs);
        columna->addWidget(paciente);

        const bool hay = !valores_.finalizadas.isEmpty();
        completa_ =
            new OpcionDePdf(u"pdf-completa"_qs, Icono::carpetaCompartida, u"Historia completa"_qs,
                            detalleDeHistoriaCompleta(valores_.finalizadas.size()), this);
        columna->addWidget(completa_);
        una_ = new OpcionDePdf(u"pdf-consulta"_qs, Icono::archivo, u"Una consulta"_qs,
                               detalleDeUnaConsulta(hay), this);
        // Without finalised consultations there is nothing to pick, so the card is disabled and
        // its line says why.
        una_->ponerActiva(hay);
        columna->addWidget(una_);
        // Connected to clicked and not to toggled: the setChecked() calls in pintar() emit
        // toggled, which would bring the handler back in for changes the user didn't make.
        connect(completa_, &QAbstractButton::clicked, this, [this] {
            valores_.completa = true;
            pintar();
        });
        connect(una_, &QAbstractButton::clicked, this, [this] {
            valores_.completa = false;
            pintar();
        });

        desplegable_ = new QWidget(this);
        auto* bloque = new QVBoxLayout(desplegable_);
        bloque->setContentsMargins(0, 0, 0, 0);
        bloque->setSpacing(6);
        QLabel* etiqueta = etiquetaDeCampo(u"Consulta"_qs, desplegable_);
        bloque->addWidget(etiqueta);
        consulta_ = new DesplegableRecortado(desplegable_);
        consulta_->setObjectName(u"pdf-consulta-elegida"_qs);
        consulta_->setAccessibleName(u"Consulta"_qs);
        // A long label never holds the dialog wider than a phone.
        consulta_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        consulta_->setMinimumContentsLength(8);
        for (const ConsultaParaPdf& c : valores_.finalizadas) {
            // The consultation's id travels as the item's data; findData() and itemData() below
            // rely on it, so the visible label never serves as a key.
            consulta_->addItem(c.etiqueta, c.id);
            ponerAyudaDeItem(consulta_->count() - 1, c.etiqueta);
        }
        // Adding the first item to an empty combo box makes it current, so "nothing chosen" has to
        // be set explicitly as -1. findData() also gives -1 for an id that isn't in the list.
        consulta_->setCurrentIndex(valores_.consulta ? consulta_->findData(*valores_.consulta)
                                                     : -1);
        etiqueta->setBuddy(consulta_);
        bloque->addWidget(consulta_);
        columna->addWidget(desplegable_);
        // activated is emitted for the user's own choice and not for setCurrentIndex(), so filling
        // the list doesn't touch valores_.
        connect(consulta_, &QComboBox::activated, this, [this](int indice) {
            const QVariant elegido = consulta_->itemData(indice);
            if (elegido.isValid()) {
                valores_.consulta = elegido.toString();
                pintar();
            }
        });

        if (valores_.puedeFirmar) {
            auto* firmar = new SwitchRow(u"Firmar esta copia con mi firma electrónica"_qs,
                                         u"Sale como copia fiel, con tu sello al final. Se "
                                         u"valida en FirmaEC."_qs,
                                         this);
            firmar->setObjectName(u"pdf-firmar-copia"_qs);
            firmar->ponerGlifo(Icono::checkCirculo, tema.primary);
            // Set before connecting, so the initial state doesn't run the handler. The handler
            // skips pintar() because none of what pintar() updates depends on the signature
            // switch.
            firmar->setChecked(valores_.firmar);
            columna->addWidget(firmar);
            connect(firmar, &SwitchRow::toggled, this,
                    [this](bool encendido) { valores_.firmar = encendido; });
        }

        columna->addWidget(notaDePdf(Icono::candadoReinicio,
                                     u"La descarga queda registrada en «Quién la ha abierto». El "
                                     u"enlace sirve una sola vez durante 2 minutos."_qs,
                                     u"pdf-registro"_qs, this));
        if (const std::optional<QString> borradores = notaDeBorradores(valores_.borradores)) {
            columna->addWidget(notaDePdf(Icono::lapiz, *borradores, u"pdf-borradores"_qs, this));
        }
        columna->addStretch();
        pintar();
    }

    // The sheet creates its buttons after this content exists, so the download button arrives
    // later than the constructor's pintar(), which skips it while the pointer is null. Painting
    // again here gives the button its right enabled state before the sheet is opened.
    void ponerBoton(QPushButton* descargar) {
        descargar_ = descargar;
        pintar();
    }

    EleccionPdf eleccion() const { return valores_.eleccion(); }

private:
    void ponerAyudaDeItem(int indice, const QString& texto) {
        // The full label where the drop-down cuts it.
        consulta_->setItemData(indice, texto, Qt::ToolTipRole);
    }

    // Brings the widgets into line with valores_; a handler that changes completa or consulta must
    // call it afterwards. It also unchecks the other card, since a click only checks the one
    // clicked. The drop-down's block shows just for a single consultation with at least one to
    // choose from.
    void pintar() {
        completa_->setChecked(valores_.completa);
        una_->setChecked(!valores_.completa);
        desplegable_->setVisible(!valores_.completa && !valores_.finalizadas.isEmpty());
        if (descargar_) {
            descargar_->setEnabled(valores_.puedeDescargar());
        }
    }

    ValoresDePdf valores_;
    OpcionDePdf* completa_ = nullptr;
    OpcionDePdf* una_ = nullptr;
    QWidget* desplegable_ = nullptr;
    QComboBox* consulta_ = nullptr;
    // The button belongs to the sheet and not to this widget; QPointer turns null if it is
    // destroyed first, and pintar() tests for that.
    QPointer<QPushButton> descargar_;
};

// A coroutine, so values and name are taken by value: they live in its frame and don't depend on
// the caller's objects across the suspension. contexto is a plain pointer and is used only before
// the co_await.
QCoro::Task<std::optional<EleccionPdf>> abrirEleccionDePdf(QWidget* contexto, ValoresDePdf valores,
                                                           QString nombre) {
    HojaDeDialogo h = hojaDeDialogo();
    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(12);
    cabeza->addWidget(cabezaDePdf(h.raiz));
    QLabel* titulo = rotulo(u"Descargar en PDF"_qs, h.raiz);
    titulo->setObjectName(u"pdf-elegir-titulo"_qs);
    titulo->setFont(AppTheme::of(contexto).textStyle(TextStyle::titleLarge, titulo->font()));
    cabeza->addWidget(titulo, 1);
    h.columna->addLayout(cabeza);

    auto* dialogo = new DialogoDePdf(std::move(valores), nombre);
    h.columna->addWidget(new DesplazableAMedida(dialogo, h.raiz), 1);
    QPushButton* cancelar = h.boton(u"Cancelar"_qs, u"pdf-cancelar"_qs, "text");
    QPushButton* descargar = h.boton(u"Descargar"_qs, u"pdf-descargar"_qs, "filled");
    descargar->setIcon(icono(Icono::descargar, AppTheme::of(contexto).onPrimary));
    dialogo->ponerBoton(descargar);
    AppSheet* hoja = h.hoja(contexto, u"pdf-elegir"_qs, kAnchoDePdf);
    // Read once accepted: the sheet and its content go when it finishes.
    auto elegida = std::make_shared<EleccionPdf>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // The choice has to be copied out before accept(), while the content is still there to be
    // asked. The lambda and the coroutine share ownership of elegida, so it outlives the sheet
    // whichever of the two lets go first.
    QObject::connect(descargar, &QPushButton::clicked, hoja, [hoja, dialogo, elegida] {
        *elegida = dialogo->eleccion();
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    // An empty result means the sheet ended without being accepted. That differs from an
    // EleccionPdf with an empty consultaId, which is an accepted request for the complete history.
    co_return fin == QDialog::Accepted ? std::optional<EleccionPdf>(*elegida) : std::nullopt;
}

}  // namespace

// Not a coroutine itself: the file is read and the name copied while the call is being made, so
// ficha needn't outlive it even though the task is awaited later. contexto must still exist while
// the sheet is being built.
QCoro::Task<std::optional<EleccionPdf>> elegirPdf(QWidget* contexto,
                                                  std::optional<QString> consultaId,
                                                  const HcFicha& ficha, bool puedeFirmar) {
    return abrirEleccionDePdf(contexto, ValoresDePdf::de(ficha, consultaId, puedeFirmar),
                              ficha.nombre);
}
