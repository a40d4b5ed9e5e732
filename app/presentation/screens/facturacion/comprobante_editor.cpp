#include "presentation/screens/facturacion/comprobante_editor.h"
#include "presentation/screens/facturacion/facturacion_screen.h"
#include "presentation/screens/historia/firmar_aqui.h"

#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/network/api_client.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "data/datasources/historia_remote_datasource.h"
#include "data/repositories/firmar_y_enviar_factura.h"
#include "domain/entities/agenda.h"
#include "interfaces/file_selector.h"
#include "presentation/widgets/alta_paciente_dialog.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pagina_completa.h"
#include "presentation/widgets/par_de_campos.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/preguntar.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int kAnchoDelComprobante = 780;
constexpr int kAltoDelComprobante = 860;
constexpr qint64 kTopeConsumidorFinal = 5000;
constexpr qint64 kTopeEnEfectivo = 50000;
// Below this width a line's amounts stand two to a row.
constexpr int kAnchoDeLosMontos = 560;

const QString kFactura = QStringLiteral("factura");
const QString kBorrador = QStringLiteral("borrador");
const QString kConsumidorFinal = QStringLiteral("07");
const QString kRuc = QStringLiteral("04");
const QString kCedula = QStringLiteral("05");
const QString kEfectivo = QStringLiteral("01");

QColor colorDelEstado(const QString& estado, const AppTheme& tema) {
    if (estado == u"autorizado" || estado == u"registrado") {
        return tema.primary;
    }
    if (estado == u"no_autorizado") {
        return tema.error;
    }
    if (estado == kBorrador || estado == u"anulado") {
        return tema.onSurfaceVariant;
    }
    return tema.secondary;
}

QString entradaDelEmisor(const FactEmisor& e) {
    if (!e.profesionalId) {
        return QStringLiteral("Consultorio · ") + e.razonSocial;
    }
    return e.profesionalNombre.value_or(e.razonSocial) + QStringLiteral(" · RUC ") + e.ruc;
}

// A choice over a catalogue, showing `actual`; a code the catalogue lacks shows as itself.
DesplegableRecortado* eleccion(const CatalogoFiscal& catalogo, const QString& actual,
                               const QString& etiqueta, const QString& clave, QWidget* parent) {
    auto* lista = new DesplegableRecortado(parent);
    lista->setObjectName(clave);
    lista->setAccessibleName(etiqueta);
    for (const auto& [codigo, texto] : catalogo) {
        lista->addItem(texto, codigo);
    }
    lista->setPlaceholderText(actual);
    lista->setCurrentIndex(lista->findData(actual));
    return lista;
}

// A field under its label.
QWidget* campoConEtiqueta(const QString& etiqueta, QWidget* campo, QWidget* parent) {
    auto* bloque = new QWidget(parent);
    auto* filas = new QVBoxLayout(bloque);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(4);
    filas->addWidget(etiquetaDeCampo(etiqueta, bloque));
    campo->setParent(bloque);
    campo->setAccessibleName(etiqueta);
    filas->addWidget(campo);
    return bloque;
}

QLineEdit* lineaDeTexto(const QString& texto, const QString& clave) {
    auto* linea = new QLineEdit(texto);
    linea->setObjectName(clave);
    return linea;
}

bool esCaracterDeMonto(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u',';
}

bool esCifra(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A line's amount fields and its subtotal: in one row where there is room, else two to a row
// with the subtotal across the last one. The same widgets are only placed again, so a field
// keeps its focus and cursor.
class MontosDeLinea final : public QWidget {
public:
    explicit MontosDeLinea(QWidget* parent) : QWidget(parent), rejilla_(new QGridLayout(this)) {
        rejilla_->setContentsMargins(0, 0, 0, 0);
        rejilla_->setHorizontalSpacing(8);
        rejilla_->setVerticalSpacing(6);
    }

    void agregar(QWidget* pieza) {
        pieza->setParent(this);
        piezas_.push_back(pieza);
        colocar(true);
    }

protected:
    void resizeEvent(QResizeEvent* evento) override {
        QWidget::resizeEvent(evento);
        colocar(false);
    }

private:
    void colocar(bool siempre) {
        const bool enUnaFila = width() >= kAnchoDeLosMontos;
        if (!siempre && enUnaFila == enUnaFila_) {
            return;
        }
        enUnaFila_ = enUnaFila;
        for (QWidget* p : piezas_) {
            rejilla_->removeWidget(p);
        }
        for (int c = 0; c < rejilla_->columnCount(); ++c) {
            rejilla_->setColumnStretch(c, 0);
        }
        const int n = int(piezas_.size());
        for (int i = 0; i < n; ++i) {
            QWidget* p = piezas_[std::size_t(i)];
            const bool ultima = i == n - 1;
            const Qt::Alignment alineada = ultima ? Qt::AlignBottom : Qt::Alignment();
            if (enUnaFila) {
                rejilla_->addWidget(p, 0, i, alineada);
                rejilla_->setColumnStretch(i, ultima ? 0 : 1);
            } else {
                const int ancho = ultima && i % 2 == 0 ? 2 : 1;
                rejilla_->addWidget(p, i / 2, i % 2, 1, ancho, alineada);
            }
        }
        if (!enUnaFila) {
            rejilla_->setColumnStretch(0, 1);
            rejilla_->setColumnStretch(1, 1);
        }
    }

    QGridLayout* rejilla_;
    std::vector<QWidget*> piezas_;
    bool enUnaFila_ = true;
};

// The state of an issued document as a card on its tone, 70 % opaque, with the mark at the
// left of the texts.
class EstadoSri final : public QWidget {
public:
    EstadoSri(const FactComprobante& c, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("fact-estado-sri"));
        const AppTheme& tema = AppTheme::of(parent);
        Icono marca = Icono::envioProgramado;
        QString titulo = QStringLiteral("Firmada: falta enviarla al SRI");
        tono_ = tema.tertiaryContainer;
        QColor tinta = tema.onTertiaryContainer;
        const bool autorizado = c.estado == u"autorizado";
        if (autorizado) {
            marca = Icono::checkCirculo;
            titulo = QStringLiteral("Autorizada por el SRI");
            // The primary container: a light tint of the primary on the surface.
            tono_ = QColor::fromRgbF(tema.surface.redF() * 0.8 + tema.primary.redF() * 0.2,
                                     tema.surface.greenF() * 0.8 + tema.primary.greenF() * 0.2,
                                     tema.surface.blueF() * 0.8 + tema.primary.blueF() * 0.2);
            tinta = tema.primary;
        } else if (c.estado == u"no_autorizado") {
            marca = Icono::errorContorno;
            titulo = QStringLiteral("El SRI no la autorizó");
            tono_ = tema.errorContainer;
            tinta = tema.error;
        } else if (c.estado == u"anulado") {
            marca = Icono::prohibido;
            titulo = QStringLiteral("Anulada");
            tono_ = tema.inputFill;
            tinta = tema.onSurfaceVariant;
        } else if (c.estado == u"enviado") {
            titulo = QStringLiteral("El SRI la recibió: falta que la autorice");
        }

        auto* fila = new QHBoxLayout(this);
        fila->setContentsMargins(14, 12, 14, 12);
        fila->setSpacing(12);
        auto* signo = new QLabel(this);
        signo->setPixmap(icono(marca, tinta).pixmap(24, 24));
        fila->addWidget(signo, 0, Qt::AlignTop);
        auto* columna = new QVBoxLayout;
        columna->setSpacing(4);
        QLabel* cabeza = rotulo(titulo, this);
        cabeza->setFont(tema.textStyle(TextStyle::labelLarge, cabeza->font()));
        columna->addWidget(cabeza);
        auto nota = [&](const QString& texto) {
            QLabel* l = rotulo(texto, this);
            columna->addWidget(l);
            return l;
        };
        if (c.ambiente == 1) {
            nota(QStringLiteral("Ambiente de PRUEBAS: no tiene validez tributaria."));
        }
        if (autorizado) {
            if (c.autorizadoAt) {
                nota(QStringLiteral("El ") + fechaHora(*c.autorizadoAt));
            }
            QLabel* numero = nota(QStringLiteral("Número de autorización: ") +
                                  c.numeroAutorizacion.value_or(QString()));
            numero->setObjectName(QStringLiteral("fact-numero-autorizacion"));
            numero->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
        }
        if (c.firmante) {
            nota(QStringLiteral("Firmó: ") + *c.firmante);
        }
        if (c.pendiente) {
            nota(QStringLiteral(
                "Se reintenta sola. La regla del SRI pide enviarla el mismo día: si no hay "
                "internet, conéctate antes de que termine el día."));
            if (c.sri && c.sri->error) {
                nota(QStringLiteral("Último intento: ") + *c.sri->error);
            }
        }
        if (!autorizado && c.sri) {
            for (const MensajeSri& m : c.sri->mensajes) {
                nota(QStringLiteral("• ") + m.texto());
            }
        }
        if (c.estado == u"no_autorizado") {
            nota(QStringLiteral("Corrígela en un borrador nuevo; esta se queda como constancia."));
        }
        fila->addLayout(columna, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(forma, conOpacidad(tono_, 0.7));
    }

private:
    QColor tono_;
};

// The totals in a bordered box, one row per amount; rebuilt in place on each change (it holds
// nothing that takes focus).
class TotalesDelComprobante final : public QFrame {
public:
    explicit TotalesDelComprobante(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("fact-totales"));
        setFrameShape(QFrame::StyledPanel);
        setProperty("rol", QStringLiteral("caja-sombreada"));
        filas_ = new QVBoxLayout(this);
        filas_->setContentsMargins(16, 12, 16, 12);
        filas_->setSpacing(6);
    }

    void poner(const Totales& t, bool esFactura) {
        while (QLayoutItem* item = filas_->takeAt(0)) {
            if (QLayout* fila = item->layout()) {
                while (QLayoutItem* dentro = fila->takeAt(0)) {
                    delete dentro->widget();
                    delete dentro;
                }
            }
            delete item;
        }
        if (esFactura) {
            fila(QStringLiteral("Subtotal IVA 0 %"), t.sub0);
            if (t.sub15 > 0) {
                fila(QStringLiteral("Subtotal IVA 15 %"), t.sub15);
            }
        }
        if (t.descuentos > 0) {
            fila(QStringLiteral("Descuentos"), t.descuentos);
        }
        if (esFactura && t.sub15 > 0) {
            fila(QStringLiteral("IVA 15 %"), t.iva);
        }
        fila(QStringLiteral("Total"), t.total, true);
    }

private:
    void fila(const QString& etiqueta, qint64 centavos, bool destacada = false) {
        auto* renglon = new QHBoxLayout;
        QLabel* izquierda = textoPlano(etiqueta, this);
        QLabel* derecha = textoPlano(dinero(centavos), this);
        derecha->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (destacada) {
            const AppTheme& tema = AppTheme::of(this);
            izquierda->setFont(tema.textStyle(TextStyle::titleMedium, izquierda->font()));
            derecha->setFont(tema.textStyle(TextStyle::titleMedium, derecha->font()));
        }
        renglon->addWidget(izquierda, 1);
        renglon->addWidget(derecha);
        filas_->addLayout(renglon);
    }

    QVBoxLayout* filas_;
};

QLabel* tituloDelFormulario(const QString& texto, QWidget* parent) {
    QLabel* l = tituloDeSeccion(texto, parent);
    l->setContentsMargins(0, 8, 0, 4);
    return l;
}

// The dialog of the billable services: one row per service with its price; the service chosen,
// or none.
QCoro::Task<std::optional<FactServicio>> elegirServicio(QWidget* sobre,
                                                        std::vector<FactServicio> servicios) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Agregar un servicio"));
    h.columna->setSpacing(4);
    auto elegido = std::make_shared<std::optional<FactServicio>>();
    QPushButton* cerrar =
        h.boton(QStringLiteral("Cerrar"), QStringLiteral("fact-servicios-cerrar"), "text");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("fact-servicios"), 520);
    QObject::connect(cerrar, &QPushButton::clicked, hoja, &QDialog::reject);
    int posicion = 1;
    if (servicios.empty()) {
        QLabel* vacio =
            rotulo(QStringLiteral("No hay servicios con precio. Agrega una línea a mano."), h.raiz,
                   "apagado");
        vacio->setObjectName(QStringLiteral("fact-servicios-vacio"));
        h.columna->insertWidget(posicion, vacio);
    }
    for (std::size_t i = 0; i < servicios.size(); ++i) {
        const FactServicio& s = servicios[i];
        QPushButton* renglon =
            renglonPulsable(QStringLiteral("fact-servicio-") + QString::number(i), h.raiz);
        auto* fila = new QHBoxLayout(renglon);
        fila->setContentsMargins(12, 8, 12, 8);
        QLabel* nombre = textoPlano(s.nombre, renglon);
        QLabel* precio = textoPlano(dinero(s.precioCents), renglon);
        for (QLabel* l : {nombre, precio}) {
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        fila->addWidget(nombre, 1);
        fila->addWidget(precio);
        renglon->setAccessibleName(s.nombre);
        QObject::connect(renglon, &QPushButton::clicked, hoja, [hoja, elegido, s] {
            *elegido = s;
            hoja->accept();
        });
        h.columna->insertWidget(posicion++, renglon);
    }
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *elegido : std::nullopt;
}

// A sales note as written in the paper book: its date ("yyyy-MM-dd") and its number.
struct NotaDelTalonario {
    QString fecha;
    qint64 secuencial = 0;
};

// The date picker of the sales-note dialog: from 1 January of last year to today, starting on
// the date shown; a day picked replaces it on the button.
QCoro::Task<void> elegirDiaDeLaNota(QWidget* sobre, QPointer<QPushButton> boton,
                                    std::shared_ptr<QString> fecha, QDate hoy) {
    const QDate escrita = QDate::fromString(*fecha, Qt::ISODate);
    const RangoDeFechas rango{.primera = QDate(hoy.year() - 1, 1, 1),
                              .inicial = escrita.isValid() ? escrita : hoy,
                              .ultima = hoy};
    const std::optional<QDate> dia =
        co_await elegirFecha(sobre, QStringLiteral("Fecha de la nota de venta"), rango,
                             QStringLiteral("fact-talonario-dia"));
    if (!dia || !boton) {
        co_return;
    }
    *fecha = dia->toString(Qt::ISODate);
    boton->setText(QStringLiteral("Fecha: ") + diaEnPalabras(*fecha));
}

// The dialog that asks for the number printed in the paper book and the note's date, today at
// first; none when cancelled or dismissed. "Registrar" waits for a number of at least 1.
class NumeroDelTalonario {
public:
    static QCoro::Task<std::optional<NotaDelTalonario>> pedir(QWidget* sobre,
                                                              const FactEmisor* emisor, QDate hoy) {
        HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Registrar la nota de venta"));
        // The column of 420 and its padding on either side.
        h.raiz->setMinimumWidth(420 + 48);
        QString texto = QStringLiteral("Escribe el número impreso en la nota que entregaste");
        if (emisor) {
            texto += QStringLiteral(" (serie ") + emisor->estab + u'-' + emisor->ptoEmi +
                     QStringLiteral(", autorización ") +
                     emisor->notaVentaAutorizacion.value_or(QString()) + u')';
        }
        h.columna->addWidget(rotulo(texto + u'.', h.raiz));

        auto* numero = new QLineEdit(h.raiz);
        numero->setObjectName(QStringLiteral("fact-talonario-numero"));
        numero->setMaxLength(9);
        numero->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,9}")), numero));
        numero->setInputMethodHints(Qt::ImhDigitsOnly);
        h.columna->addWidget(
            campoConEtiqueta(QStringLiteral("Número (secuencial)"), numero, h.raiz));

        auto fecha = std::make_shared<QString>(hoy.toString(Qt::ISODate));
        auto* elegirDia = new QPushButton(QStringLiteral("Fecha: ") + diaEnPalabras(*fecha), h.raiz);
        elegirDia->setObjectName(QStringLiteral("fact-talonario-fecha"));
        elegirDia->setProperty("variante", QStringLiteral("text"));
        elegirDia->setIcon(icono(Icono::calendario, AppTheme::of(sobre).primary));
        elegirDia->setAutoDefault(false);
        h.columna->addWidget(elegirDia, 0, Qt::AlignLeft);
        h.columna->addWidget(
            rotulo(QStringLiteral("Una vez registrada no se puede cambiar."), h.raiz, "apagado"));

        QPushButton* cancelar =
            h.boton(QStringLiteral("Cancelar"), QStringLiteral("fact-talonario-cancelar"), "text");
        QPushButton* registrar = h.boton(QStringLiteral("Registrar"),
                                         QStringLiteral("fact-talonario-registrar"), "filled");
        AppSheet* hoja = h.hoja(sobre, QStringLiteral("fact-talonario"), 420 + 48);
        auto secuencial = [numero] {
            bool leido = false;
            const qint64 n = numero->text().trimmed().toLongLong(&leido);
            return leido && n >= 1 ? std::optional<qint64>(n) : std::nullopt;
        };
        auto elegido = std::make_shared<qint64>(0);
        registrar->setEnabled(false);
        QObject::connect(numero, &QLineEdit::textChanged, registrar, [registrar, secuencial] {
            registrar->setEnabled(secuencial().has_value());
        });
        QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
        QObject::connect(registrar, &QPushButton::clicked, hoja, [hoja, secuencial, elegido] {
            if (const std::optional<qint64> n = secuencial()) {
                *elegido = *n;
                hoja->accept();
            }
        });
        const QPointer<QPushButton> boton(elegirDia);
        QObject::connect(elegirDia, &QPushButton::clicked, hoja,
                         [hoja, boton, fecha, hoy] { elegirDiaDeLaNota(hoja, boton, fecha, hoy); });
        QCoro::Task<int> abierta = hoja->abrir();
        numero->setFocus(Qt::PopupFocusReason);
        const int fin = co_await abierta;
        if (fin != QDialog::Accepted) {
            co_return std::nullopt;
        }
        co_return NotaDelTalonario{.fecha = *fecha, .secuencial = *elegido};
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

QCoro::Task<void> abrirVistaXml(QWidget* sobre, QString xml) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Vista previa del XML"));
    h.columna->addWidget(rotulo(QStringLiteral("Así se armará la factura para el SRI. El número y "
                                               "la clave de acceso definitivos se asignan al "
                                               "firmarla y enviarla."),
                                h.raiz, "apagado"));
    auto* texto = new QPlainTextEdit(h.raiz);
    texto->setObjectName(QStringLiteral("fact-xml-texto"));
    texto->setReadOnly(true);
    texto->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texto->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont monoespaciada(QStringLiteral("DejaVu Sans Mono"));
    monoespaciada.setStyleHint(QFont::Monospace);
    monoespaciada.setFixedPitch(true);
    monoespaciada.setPixelSize(12);
    texto->setFont(monoespaciada);
    texto->setPlainText(QString(xml).replace(QStringLiteral("><"), QStringLiteral(">\n<")));
    texto->setFixedSize(720, 480);
    h.columna->addWidget(texto);
    QPushButton* copiar =
        h.boton(QStringLiteral("Copiar"), QStringLiteral("fact-xml-copiar"), "text");
    copiar->setIcon(icono(Icono::copiar, AppTheme::of(sobre).primary));
    QPushButton* cerrar =
        h.boton(QStringLiteral("Cerrar"), QStringLiteral("fact-xml-cerrar"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("fact-xml"), 720 + 48);
    QObject::connect(copiar, &QPushButton::clicked, hoja, [hoja, xml] {
        QGuiApplication::clipboard()->setText(xml);
        if (hoja->isVisible()) {
            showAppSnack(hoja, QStringLiteral("XML copiado."));
        }
    });
    QObject::connect(cerrar, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}

QCoro::Task<bool> abrirComprobante(QWidget* contexto, const FactConfig& config,
                                   FacturacionRemoteDataSource& datos,
                                   AgendaRemoteDataSource& agenda, std::optional<QString> id,
                                   QString tipo, FileSelector* selector, FirmaDeFacturas firma) {
    auto* editor = new EditorComprobante(datos, agenda, config, std::move(tipo), std::move(id),
                                         selector, std::move(firma));
    const QPointer<EditorComprobante> vivo(editor);
    if (ResponsiveContext::isMobile(contexto)) {
        // Escape and the page's own close go through the editor's leaving.
        AntesDeCerrar antes{.puedeCerrar = [] { return std::optional<bool>(); },
                            .alNegarse =
                                [vivo] {
                                    if (vivo) {
                                        vivo->cerrar();
                                    }
                                }};
        const QString clave = QStringLiteral("fact-comprobante-pagina");
        const QString titulo = QStringLiteral("Comprobante");
        const std::optional<bool> fin =
            co_await abrirPaginaEditable(contexto, editor, clave, titulo, std::move(antes));
        co_return fin.value_or(false);
    }
    auto* hoja = new AppSheet(contexto, editor,
                              SheetOptions{.maxWidth = kAnchoDelComprobante,
                                           .maxHeight = kAltoDelComprobante,
                                           .dismissible = false});
    hoja->setObjectName(QStringLiteral("fact-comprobante-hoja"));
    const std::optional<bool> fin = co_await abrirHojaDeFormulario(hoja);
    co_return fin.value_or(false);
}

// ---------------------------------------------------------------------------------------------

EditorComprobante::EditorComprobante(FacturacionRemoteDataSource& datos,
                                     AgendaRemoteDataSource& agenda, FactConfig config,
                                     QString tipo, std::optional<QString> id,
                                     FileSelector* selector, FirmaDeFacturas firma, QWidget* parent)
    : QWidget(parent),
      datos_(datos),
      agenda_(agenda),
      config_(std::move(config)),
      selector_(selector),
      firma_(std::move(firma)),
      historia_(std::make_unique<HistoriaRemoteDataSource>(datos.api())),
      id_(std::move(id)) {
    setObjectName(QStringLiteral("fact-comprobante"));
    formulario_.tipo = std::move(tipo);
    if (!esFactura()) {
        formulario_.formaPago.reset();
    }
    const AppTheme& tema = AppTheme::of(this);

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto* cabecera = new QHBoxLayout;
    cabecera->setContentsMargins(24, 16, 12, 8);
    cabecera->setSpacing(10);
    titulo_ = textoPlano(QString(), this);
    titulo_->setObjectName(QStringLiteral("fact-titulo"));
    titulo_->setFont(tema.textStyle(TextStyle::titleLarge, titulo_->font()));
    cabecera->addWidget(titulo_);
    chip_ = new PildoraTenida(this);
    chip_->setObjectName(QStringLiteral("fact-estado"));
    cabecera->addWidget(chip_, 0, Qt::AlignVCenter);
    cabecera->addStretch();
    cruz_ = botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), QStringLiteral("fact-cerrar"),
                         this, tema.onSurfaceVariant);
    connect(cruz_, &QToolButton::clicked, this, [this] { cerrar(); });
    cabecera->addWidget(cruz_);
    columna->addLayout(cabecera);

    auto* lienzo = new QWidget;
    columnaDelLienzo_ = new QVBoxLayout(lienzo);
    columnaDelLienzo_->setContentsMargins(24, 4, 24, 16);
    columnaDelLienzo_->setSpacing(0);
    desplazable_ = new DesplazableAMedida(lienzo, this);
    columna->addWidget(desplazable_, 1);

    columna->addWidget(lineaDivisoria(this));
    filaDeAcciones_ = new QWidget(this);
    columna->addWidget(filaDeAcciones_);

    iniciar();
}

EditorComprobante::~EditorComprobante() = default;

void EditorComprobante::iniciar() {
    if (id_) {
        cargar();
        return;
    }
    const std::vector<FactEmisor> ofrecidos = emisores();
    const auto mio = std::find_if(ofrecidos.begin(), ofrecidos.end(), [this](const FactEmisor& e) {
        return e.profesionalId && config_.miProfesionalId &&
               *e.profesionalId == *config_.miProfesionalId;
    });
    if (mio != ofrecidos.end()) {
        formulario_.emisorId = mio->id;
    } else if (!ofrecidos.empty()) {
        formulario_.emisorId = ofrecidos.front().id;
    }
    formulario_.lineas.push_back(Linea{});
    reconstruir();
}

bool EditorComprobante::esFactura() const {
    return formulario_.tipo == kFactura;
}

bool EditorComprobante::editable() const {
    return !estado_ || *estado_ == kBorrador;
}

bool EditorComprobante::consumidor() const {
    return formulario_.tipoId == kConsumidorFinal;
}

const FactEmisor* EditorComprobante::emisor() const {
    return formulario_.emisorId ? emisorDelComprobante(config_, *formulario_.emisorId) : nullptr;
}

std::vector<FactEmisor> EditorComprobante::emisores() const {
    std::vector<FactEmisor> ofrecidos;
    for (const FactEmisor& e : config_.emisores) {
        const bool elegido = formulario_.emisorId && e.id == *formulario_.emisorId;
        if (elegido || (e.usable && (esFactura() || e.puedeNotaDeVenta()))) {
            ofrecidos.push_back(e);
        }
    }
    return ofrecidos;
}

Totales EditorComprobante::totalesDelFormulario() const {
    return totales(formulario_.lineas);
}

void EditorComprobante::poner(const FactComprobante& c, bool conLineas) {
    comprobante_ = c;
    id_ = c.id;
    estado_ = c.estado;
    numero_ = c.numero;
    fechaEmision_ = c.fechaEmision;
    formulario_.emisorId = c.emisorId;
    formulario_.tipoId = c.compradorTipoId;
    const bool final = c.compradorTipoId == kConsumidorFinal;
    formulario_.ident = final ? QString() : c.compradorId;
    formulario_.nombre = final ? QString() : c.compradorNombre;
    formulario_.correo = c.compradorCorreo.value_or(QString());
    formulario_.telefono = c.compradorTelefono.value_or(QString());
    formulario_.direccion = c.compradorDireccion.value_or(QString());
    formulario_.observacion = c.observacion.value_or(QString());
    if (c.formaPago) {
        formulario_.formaPago = c.formaPago;
    } else if (esFactura()) {
        formulario_.formaPago = kEfectivo;
    } else {
        formulario_.formaPago.reset();
    }
    if (conLineas && !c.detalles.empty()) {
        formulario_.lineas.clear();
        for (const FactLinea& l : c.detalles) {
            formulario_.lineas.push_back(Linea::de(l));
        }
    }
    cambiado_ = false;
    reconstruir();
}

void EditorComprobante::cambio() {
    if (cambiado_) {
        return;
    }
    cambiado_ = true;
    pintarAcciones();
}

QCoro::Task<void> EditorComprobante::cargar() {
    const QPointer<EditorComprobante> vivo(this);
    cargando_ = true;
    reconstruir();
    FacturacionRemoteDataSource& datos = datos_;
    const QString id = id_.value_or(QString());
    std::optional<FactComprobante> leido;
    std::optional<QString> fallo;
    try {
        FactComprobante c = co_await datos.comprobante(id);
        leido = std::move(c);
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const ErrorDeFormato&) {
        fallo = QStringLiteral("No se pudo abrir el comprobante.");
    }
    if (!vivo) {
        co_return;
    }
    cargando_ = false;
    if (leido) {
        poner(*leido);
    } else {
        error_ = fallo;
        reconstruir();
    }
}

// ---------------------------------------------------------------------------------------------
// Building.

void EditorComprobante::reconstruir() {
    // The control that had the focus gets it back by its key, the scroll stays where it was.
    QWidget* foco = QApplication::focusWidget();
    const QString claveDelFoco = foco && isAncestorOf(foco) ? foco->objectName() : QString();
    const int desplazado = desplazable_->verticalScrollBar()->value();

    subtotales_.clear();
    totales_ = nullptr;
    avisoConsumidor_ = nullptr;
    avisoEfectivo_ = nullptr;
    QWidget* nuevo = nullptr;
    if (cargando_) {
        nuevo = new QWidget;
        auto* centro = new QVBoxLayout(nuevo);
        centro->setContentsMargins(0, 48, 0, 48);
        auto* progreso = new QProgressBar(nuevo);
        progreso->setObjectName(QStringLiteral("fact-cargando"));
        progreso->setRange(0, 0);
        progreso->setTextVisible(false);
        progreso->setFixedSize(160, 4);
        centro->addWidget(progreso, 0, Qt::AlignCenter);
    } else {
        nuevo = construirFormulario();
    }
    if (contenido_) {
        contenido_->hide();
        contenido_->deleteLater();
    }
    contenido_ = nuevo;
    columnaDelLienzo_->addWidget(nuevo);
    pintarCabecera();
    pintarAcciones();
    refrescarCuentas();

    if (!claveDelFoco.isEmpty()) {
        if (auto* destino = nuevo->findChild<QWidget*>(claveDelFoco)) {
            destino->setFocus(Qt::OtherFocusReason);
        }
    }
    desplazable_->verticalScrollBar()->setValue(desplazado);
}

QWidget* EditorComprobante::construirFormulario() {
    auto* lienzo = new QWidget;
    lienzo->setObjectName(QStringLiteral("fact-formulario"));
    auto* columna = new QVBoxLayout(lienzo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    if (estado_ && *estado_ != kBorrador) {
        if (esFactura() && comprobante_) {
            columna->addWidget(new EstadoSri(*comprobante_, lienzo));
        } else if (!esFactura()) {
            QLabel* registrada =
                rotulo(QStringLiteral("Registrada el ") + fechaEmision_.value_or(QString()) +
                           QStringLiteral(" con el número ") + numero_.value_or(QString()) +
                           QStringLiteral(" del talonario. No se puede cambiar."),
                       lienzo, "primario");
            registrada->setObjectName(QStringLiteral("fact-registrada"));
            columna->addWidget(registrada);
        }
    }
    construirEmisor(columna, lienzo);
    construirComprador(columna, lienzo);
    construirDetalle(columna, lienzo);
    construirPie(columna, lienzo);

    if (!editable()) {
        // Issued: everything shows, nothing edits.
        for (QLineEdit* l : lienzo->findChildren<QLineEdit*>()) {
            l->setReadOnly(true);
        }
        for (QPlainTextEdit* t : lienzo->findChildren<QPlainTextEdit*>()) {
            t->setReadOnly(true);
        }
        for (QComboBox* c : lienzo->findChildren<QComboBox*>()) {
            c->setEnabled(false);
        }
    }
    return lienzo;
}

void EditorComprobante::construirEmisor(QVBoxLayout* columna, QWidget* lienzo) {
    columna->addWidget(tituloDelFormulario(QStringLiteral("Quién la emite"), lienzo));
    const std::vector<FactEmisor> ofrecidos = emisores();
    if (ofrecidos.empty()) {
        QLabel* sin =
            rotulo(QStringLiteral("No hay un RUC con el que puedas emitir esto."), lienzo, "error");
        sin->setObjectName(QStringLiteral("fact-sin-emisor"));
        columna->addWidget(sin);
    } else {
        auto* lista = new DesplegableRecortado;
        lista->setObjectName(QStringLiteral("fact-emisor"));
        for (const FactEmisor& e : ofrecidos) {
            lista->addItem(entradaDelEmisor(e), e.id);
        }
        lista->setCurrentIndex(lista->findData(formulario_.emisorId.value_or(QString())));
        connect(lista, &QComboBox::activated, this, [this, lista](int i) {
            formulario_.emisorId = lista->itemData(i).toString();
            // The test-environment notice follows the issuer.
            reconstruir();
            cambio();
        });
        columna->addWidget(campoConEtiqueta(QStringLiteral("RUC"), lista, lienzo));
    }
    const FactEmisor* elegido = emisor();
    if (esFactura() && elegido && elegido->ambiente == 1) {
        QLabel* pruebas = rotulo(QStringLiteral("Este RUC está en ambiente de PRUEBAS: lo que "
                                                "emita no tendrá validez tributaria."),
                                 lienzo, "apagado");
        pruebas->setObjectName(QStringLiteral("fact-aviso-pruebas"));
        columna->addWidget(pruebas);
    }
}

void EditorComprobante::construirComprador(QVBoxLayout* columna, QWidget* lienzo) {
    auto* cabeza = new QHBoxLayout;
    cabeza->addWidget(tituloDelFormulario(QStringLiteral("A quién"), lienzo), 1);
    if (editable()) {
        auto* elegir = new QPushButton(QStringLiteral("Elegir paciente"), lienzo);
        elegir->setObjectName(QStringLiteral("fact-elegir-paciente"));
        elegir->setProperty("variante", QStringLiteral("text"));
        elegir->setIcon(icono(Icono::buscarPersona, AppTheme::of(this).primary));
        connect(elegir, &QPushButton::clicked, this, [this] { elegirPaciente(); });
        cabeza->addWidget(elegir);
    }
    columna->addLayout(cabeza);

    DesplegableRecortado* tipos =
        eleccion(config_.tiposId, formulario_.tipoId, QStringLiteral("Identificación"),
                 QStringLiteral("fact-tipo-id"), nullptr);
    connect(tipos, &QComboBox::activated, this,
            [this, tipos](int i) { elegirTipoId(tipos->itemData(i).toString()); });
    columna->addWidget(campoConEtiqueta(QStringLiteral("Identificación"), tipos, lienzo));

    if (consumidor()) {
        QString texto = QStringLiteral("CONSUMIDOR FINAL · 9999999999999. Solo hasta $50. ");
        if (esFactura()) {
            texto += QStringLiteral(
                "No se puede anular ni corregir, y el paciente no podrá deducir el gasto.");
        }
        QLabel* nota = notaPequena(texto.trimmed(), lienzo);
        nota->setObjectName(QStringLiteral("fact-consumidor-final"));
        columna->addWidget(nota);
        return;
    }

    // A text field of the buyer that only marks the form as changed.
    auto enlazar = [this](QLineEdit* campo, QString FormularioDeFactura::*miembro) {
        connect(campo, &QLineEdit::textChanged, this, [this, miembro](const QString& texto) {
            formulario_.*miembro = texto;
            cambio();
        });
    };

    const QString tipo = formulario_.tipoId;
    QLineEdit* ident = lineaDeTexto(QString(), QStringLiteral("fact-ident"));
    if (tipo == kRuc || tipo == kCedula) {
        soloCaracteres(ident, esCifra, tipo == kRuc ? 13 : 10);
        ident->setInputMethodHints(Qt::ImhDigitsOnly);
    } else {
        ident->setMaxLength(20);
    }
    ident->setText(formulario_.ident);
    // What the field could not hold is not kept either.
    formulario_.ident = ident->text();
    enlazar(ident, &FormularioDeFactura::ident);
    auto* bloque = campoConEtiqueta(
        etiquetaDe(config_.tiposId, tipo).value_or(QStringLiteral("Número")), ident, lienzo);
    QLabel* ayuda = notaPequena(
        QStringLiteral("Para que deduzca el gasto: la cédula del paciente o de quien lo "
                       "mantiene (padres, hijos, cónyuge)."),
        bloque);
    ayuda->setMaximumHeight(2 * ayuda->fontMetrics().lineSpacing() + 2);
    bloque->layout()->addWidget(ayuda);
    columna->addWidget(bloque);

    QLineEdit* nombre = lineaDeTexto(formulario_.nombre, QStringLiteral("fact-nombre"));
    nombre->setInputMethodHints(Qt::ImhUppercaseOnly);
    enlazar(nombre, &FormularioDeFactura::nombre);
    columna->addWidget(campoConEtiqueta(QStringLiteral("Nombre o razón social"), nombre, lienzo));

    QLineEdit* correo = lineaDeTexto(formulario_.correo, QStringLiteral("fact-correo"));
    correo->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    enlazar(correo, &FormularioDeFactura::correo);
    QLineEdit* telefono = lineaDeTexto(formulario_.telefono, QStringLiteral("fact-telefono"));
    telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    enlazar(telefono, &FormularioDeFactura::telefono);
    columna->addWidget(new ParDeCampos(
        campoConEtiqueta(QStringLiteral("Correo (para enviársela)"), correo, nullptr),
        campoConEtiqueta(QStringLiteral("Teléfono"), telefono, nullptr), lienzo));

    QLineEdit* direccion = lineaDeTexto(formulario_.direccion, QStringLiteral("fact-direccion"));
    enlazar(direccion, &FormularioDeFactura::direccion);
    columna->addWidget(campoConEtiqueta(QStringLiteral("Dirección (opcional)"), direccion, lienzo));
}

void EditorComprobante::construirDetalle(QVBoxLayout* columna, QWidget* lienzo) {
    columna->addWidget(tituloDelFormulario(QStringLiteral("Detalle"), lienzo));
    if (editable()) {
        auto* aviso = new QFrame(lienzo);
        aviso->setObjectName(QStringLiteral("fact-aviso-ruc"));
        aviso->setProperty("rol", QStringLiteral("caja-tenida"));
        auto* fila = new QHBoxLayout(aviso);
        fila->setContentsMargins(14, 10, 14, 10);
        fila->setSpacing(10);
        auto* signo = new QLabel(aviso);
        signo->setPixmap(icono(Icono::libro, AppTheme::of(this).primary).pixmap(20, 20));
        fila->addWidget(signo, 0, Qt::AlignTop);
        fila->addWidget(
            rotulo(QStringLiteral("Factura solo servicios relacionados directamente con la "
                                  "actividad económica registrada en tu RUC. Qué lleva IVA y qué "
                                  "no lo decides tú: si tienes dudas, consúltalo con tu contador."),
                   aviso),
            1);
        columna->addWidget(aviso);
    }
    for (std::size_t i = 0; i < formulario_.lineas.size(); ++i) {
        if (i > 0) {
            columna->addWidget(lineaDivisoria(lienzo));
        }
        columna->addWidget(filaLinea(i, lienzo));
    }
    if (editable()) {
        auto* botones = new QHBoxLayout;
        botones->setSpacing(8);
        auto* servicio = new QPushButton(QStringLiteral("Agregar servicio"), lienzo);
        servicio->setObjectName(QStringLiteral("fact-agregar-servicio"));
        servicio->setProperty("variante", QStringLiteral("tonal"));
        servicio->setIcon(icono(Icono::etiqueta, AppTheme::of(this).primary));
        connect(servicio, &QPushButton::clicked, this, [this] { agregarServicio(); });
        botones->addWidget(servicio);
        auto* linea = new QPushButton(QStringLiteral("Agregar línea"), lienzo);
        linea->setObjectName(QStringLiteral("fact-agregar-linea"));
        linea->setProperty("variante", QStringLiteral("text"));
        linea->setIcon(icono(Icono::mas, AppTheme::of(this).primary));
        connect(linea, &QPushButton::clicked, this, [this] { agregarLinea(); });
        botones->addWidget(linea);
        botones->addStretch();
        columna->addLayout(botones);
    }
}

QWidget* EditorComprobante::filaLinea(std::size_t i, QWidget* lienzo) {
    const QString clave = QStringLiteral("fact-linea-") + QString::number(i);
    const Linea& linea = formulario_.lineas[i];
    auto* fila = new QFrame(lienzo);
    fila->setObjectName(clave);
    auto* columna = new QVBoxLayout(fila);
    columna->setContentsMargins(0, 6, 0, 6);
    columna->setSpacing(6);

    QLineEdit* descripcion =
        lineaDeTexto(linea.descripcion, clave + QStringLiteral("-descripcion"));
    connect(descripcion, &QLineEdit::textChanged, this, [this, i](const QString& texto) {
        formulario_.lineas[i].descripcion = texto;
        cambio();
    });
    columna->addWidget(campoConEtiqueta(QStringLiteral("Descripción"), descripcion, fila));

    auto* montos = new MontosDeLinea(fila);
    auto pieza = [&](const QString& etiqueta, QWidget* campo) {
        montos->agregar(campoConEtiqueta(etiqueta, campo, nullptr));
    };
    auto monto = [&](const QString& etiqueta, const QString& valor, const QString& sufijo,
                     QString Linea::*miembro) {
        QLineEdit* campo = lineaDeTexto(valor, clave + sufijo);
        soloCaracteres(campo, esCaracterDeMonto, 32);
        campo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(campo, &QLineEdit::textChanged, this, [this, i, miembro](const QString& texto) {
            formulario_.lineas[i].*miembro = texto;
            cambio();
            refrescarCuentas();
        });
        pieza(etiqueta, campo);
    };
    monto(QStringLiteral("Cantidad"), linea.cantidad, QStringLiteral("-cantidad"),
          &Linea::cantidad);
    monto(QStringLiteral("Precio $"), linea.precio, QStringLiteral("-precio"), &Linea::precio);
    monto(QStringLiteral("Descuento"), linea.descuento, QStringLiteral("-descuento"),
          &Linea::descuento);
    if (esFactura()) {
        DesplegableRecortado* iva = eleccion(config_.iva, linea.iva, QStringLiteral("IVA"),
                                             clave + QStringLiteral("-iva"), nullptr);
        connect(iva, &QComboBox::activated, this, [this, i, iva](int indice) {
            const QString codigo = iva->itemData(indice).toString();
            if (!codigo.isEmpty()) {
                formulario_.lineas[i].iva = codigo;
            }
            cambio();
            refrescarCuentas();
        });
        pieza(QStringLiteral("IVA"), iva);
    }
    // The subtotal and the delete button, level with the fields.
    auto* final = new QWidget;
    auto* alPie = new QHBoxLayout(final);
    alPie->setContentsMargins(0, 0, 0, 0);
    alPie->setSpacing(4);
    QLabel* subtotal = textoPlano(QString(), final);
    subtotal->setObjectName(clave + QStringLiteral("-subtotal"));
    subtotal->setFont(AppTheme::of(this).textStyle(TextStyle::labelLarge, subtotal->font()));
    subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    subtotal->setMinimumWidth(
        subtotal->fontMetrics().horizontalAdvance(QStringLiteral("$00000,00")));
    alPie->addWidget(subtotal, 1);
    subtotales_.push_back(subtotal);
    if (editable()) {
        QToolButton* quitar = botonDeIcono(Icono::papelera, QStringLiteral("Quitar línea"),
                                           clave + QStringLiteral("-quitar"), final,
                                           AppTheme::of(this).onSurfaceVariant);
        quitar->setEnabled(formulario_.lineas.size() > 1);
        connect(quitar, &QToolButton::clicked, this, [this, i] { quitarLinea(i); });
        alPie->addWidget(quitar);
    }
    montos->agregar(final);
    columna->addWidget(montos);
    return fila;
}

void EditorComprobante::construirPie(QVBoxLayout* columna, QWidget* lienzo) {
    if (esFactura()) {
        DesplegableRecortado* forma =
            eleccion(config_.formasPago, formulario_.formaPago.value_or(QString()),
                     QStringLiteral("Forma de pago"), QStringLiteral("fact-forma-pago"), nullptr);
        connect(forma, &QComboBox::activated, this, [this, forma](int i) {
            formulario_.formaPago = forma->itemData(i).toString();
            cambio();
            refrescarCuentas();
        });
        columna->addWidget(campoConEtiqueta(QStringLiteral("Forma de pago"), forma, lienzo));
    }
    QPlainTextEdit* observacion = campoDeVariasLineas(2, 5, 300, nullptr);
    observacion->setObjectName(QStringLiteral("fact-observacion"));
    observacion->setPlainText(formulario_.observacion);
    connect(observacion, &QPlainTextEdit::textChanged, this, [this, observacion] {
        formulario_.observacion = observacion->toPlainText();
        cambio();
    });
    columna->addWidget(
        campoConEtiqueta(QStringLiteral("Observación (opcional)"), observacion, lienzo));

    auto* bloque = new TotalesDelComprobante(lienzo);
    totales_ = bloque;
    columna->addWidget(bloque);
    avisoConsumidor_ = rotulo(QStringLiteral("Más de $50: no se puede a consumidor final. Pon la "
                                             "cédula o el RUC de quien paga."),
                              lienzo, "error");
    avisoConsumidor_->setObjectName(QStringLiteral("fact-aviso-consumidor"));
    columna->addWidget(avisoConsumidor_);
    avisoEfectivo_ = rotulo(QStringLiteral("Más de $500 en efectivo: quien paga pierde la "
                                           "deducción del gasto. Mejor transferencia o tarjeta."),
                            lienzo, "apagado");
    avisoEfectivo_->setObjectName(QStringLiteral("fact-aviso-efectivo"));
    columna->addWidget(avisoEfectivo_);

    if (!avisos_.isEmpty()) {
        auto* caja = new QFrame(lienzo);
        caja->setObjectName(QStringLiteral("fact-avisos"));
        caja->setProperty("rol", QStringLiteral("caja-tenida"));
        auto* filas = new QVBoxLayout(caja);
        filas->setContentsMargins(14, 10, 14, 10);
        filas->setSpacing(6);
        for (const QString& aviso : avisos_) {
            auto* fila = new QHBoxLayout;
            auto* signo = new QLabel(caja);
            signo->setPixmap(icono(Icono::informacion, AppTheme::of(this).primary).pixmap(18, 18));
            fila->addWidget(signo, 0, Qt::AlignTop);
            fila->addWidget(rotulo(aviso, caja), 1);
            filas->addLayout(fila);
        }
        columna->addWidget(caja);
    }
    columna->addStretch();
}

// ---------------------------------------------------------------------------------------------
// In place.

void EditorComprobante::refrescarCuentas() {
    if (!totales_) {
        return;
    }
    for (std::size_t i = 0; i < subtotales_.size() && i < formulario_.lineas.size(); ++i) {
        subtotales_[i]->setText(dinero(formulario_.lineas[i].subtotalCents()));
    }
    const Totales t = totalesDelFormulario();
    static_cast<TotalesDelComprobante*>(totales_)->poner(t, esFactura());
    avisoConsumidor_->setVisible(consumidor() && t.total > kTopeConsumidorFinal);
    avisoEfectivo_->setVisible(esFactura() && formulario_.formaPago == kEfectivo &&
                               t.total > kTopeEnEfectivo);
}

void EditorComprobante::pintarCabecera() {
    if (!id_) {
        titulo_->setText(esFactura() ? QStringLiteral("Nueva factura")
                                     : QStringLiteral("Nueva nota de venta"));
    } else {
        QString titulo = esFactura() ? QStringLiteral("Factura") : QStringLiteral("Nota de venta");
        if (numero_) {
            titulo += u' ' + *numero_;
        }
        titulo_->setText(titulo);
    }
    chip_->setVisible(estado_.has_value());
    if (estado_) {
        chip_->poner(etiquetaDelEstadoFiscal(*estado_),
                     colorDelEstado(*estado_, AppTheme::of(this)));
    }
    cruz_->setEnabled(!ocupado_);
}

void EditorComprobante::pintarAcciones() {
    auto* fila = new QWidget(this);
    fila->setObjectName(QStringLiteral("fact-acciones"));
    auto* pie = new QVBoxLayout(fila);
    pie->setContentsMargins(24, 12, 24, 16);
    pie->setSpacing(8);
    // What the last action could not do shows over its buttons, never below the fold.
    if (error_) {
        QLabel* error = rotulo(*error_, fila, "error");
        error->setObjectName(QStringLiteral("fact-error"));
        pie->addWidget(error);
    }
    auto* botones = new QHBoxLayout;
    botones->setSpacing(8);
    botones->addStretch();
    pie->addLayout(botones);
    auto boton = [&](const QString& texto, const QString& clave, const char* variante) {
        auto* b = new QPushButton(texto, fila);
        b->setObjectName(clave);
        b->setProperty("variante", QString::fromLatin1(variante));
        b->setAutoDefault(false);
        b->setEnabled(!ocupado_);
        botones->addWidget(b);
        return b;
    };
    const QString estado = estado_.value_or(QString());
    if (!editable()) {
        QPushButton* salir = boton(QStringLiteral("Cerrar"), QStringLiteral("fact-salir"), "text");
        salir->setEnabled(true);
        connect(salir, &QPushButton::clicked, this, [this] { terminar(); });
        if (esFactura() && estado == u"autorizado") {
            connect(boton(QStringLiteral("XML autorizado"), QStringLiteral("fact-xml-autorizado"),
                          "text"),
                    &QPushButton::clicked, this, [this] { descargar(Descarga::xml); });
            connect(boton(QStringLiteral("Descargar la factura (PDF)"), QStringLiteral("fact-ride"),
                          "filled"),
                    &QPushButton::clicked, this, [this] { descargar(Descarga::pdf); });
        } else if (esFactura() && (estado == u"firmado" || estado == u"enviado")) {
            connect(
                boton(ocupado_ ? QStringLiteral("Un momento…") : QStringLiteral("Reintentar ahora"),
                      QStringLiteral("fact-reenviar"), "filled"),
                &QPushButton::clicked, this, [this] { reenviar(); });
        } else if (esFactura() && estado == u"no_autorizado") {
            connect(boton(QStringLiteral("Corregir en un borrador nuevo"),
                          QStringLiteral("fact-corregir"), "filled"),
                    &QPushButton::clicked, this, [this] { corregir(); });
        }
    } else {
        if (id_) {
            connect(boton(QStringLiteral("Descartar"), QStringLiteral("fact-descartar"), "peligro"),
                    &QPushButton::clicked, this, [this] { descartar(); });
            if (esFactura()) {
                connect(boton(QStringLiteral("Ver XML (vista previa)"), QStringLiteral("fact-xml"),
                              "text"),
                        &QPushButton::clicked, this, [this] { verXml(); });
            } else {
                connect(boton(QStringLiteral("Registrar con el número del talonario"),
                              QStringLiteral("fact-registrar"), "text"),
                        &QPushButton::clicked, this, [this] { registrar(); });
            }
        }
        QString texto =
            id_ ? QStringLiteral("Guardar cambios") : QStringLiteral("Guardar borrador");
        if (ocupado_) {
            texto = QStringLiteral("Un momento…");
        }
        QPushButton* guardar =
            boton(texto, QStringLiteral("fact-guardar"), esFactura() ? "tonal" : "filled");
        guardar->setEnabled(!ocupado_ && (!id_ || cambiado_));
        // Enter in a field saves; it never signs.
        guardar->setDefault(true);
        connect(guardar, &QPushButton::clicked, this, [this] { this->guardar(); });
        if (esFactura()) {
            connect(boton(QStringLiteral("Firmar y enviar al SRI"), QStringLiteral("fact-firmar"),
                          "filled"),
                    &QPushButton::clicked, this, [this] { firmarYEnviar(); });
        }
    }
    QWidget* viejo = filaDeAcciones_;
    layout()->replaceWidget(viejo, fila);
    viejo->hide();
    viejo->deleteLater();
    filaDeAcciones_ = fila;
}

// ---------------------------------------------------------------------------------------------
// The form's own acts.

void EditorComprobante::elegirTipoId(const QString& codigo) {
    formulario_.tipoId = codigo;
    // The buyer's fields follow the type.
    reconstruir();
    cambio();
}

void EditorComprobante::agregarLinea() {
    formulario_.lineas.push_back(Linea{});
    cambiado_ = true;
    reconstruir();
}

void EditorComprobante::quitarLinea(std::size_t i) {
    if (i >= formulario_.lineas.size() || formulario_.lineas.size() < 2) {
        return;
    }
    formulario_.lineas.erase(formulario_.lineas.begin() + std::ptrdiff_t(i));
    cambiado_ = true;
    reconstruir();
}

QCoro::Task<void> EditorComprobante::agregarServicio() {
    const QPointer<EditorComprobante> vivo(this);
    if (!servicios_) {
        FacturacionRemoteDataSource& datos = datos_;
        std::optional<QString> fallo;
        std::optional<std::vector<FactServicio>> leidos;
        try {
            std::vector<FactServicio> lista = co_await datos.servicios();
            leidos = std::move(lista);
        } catch (const ApiException& e) {
            fallo = e.message();
        } catch (const ErrorDeFormato&) {
            fallo = QStringLiteral("No se pudieron cargar los servicios.");
        }
        if (!vivo) {
            co_return;
        }
        if (!leidos) {
            error_ = fallo;
            reconstruir();
            co_return;
        }
        servicios_ = std::move(leidos);
    }
    const FactEmisor* elegido = emisor();
    const std::optional<QString> profesional =
        elegido ? elegido->profesionalId : std::optional<QString>();
    std::vector<FactServicio> ofrecidos;
    for (const FactServicio& s : *servicios_) {
        if (!profesional || !s.profesionalId || *s.profesionalId == *profesional) {
            ofrecidos.push_back(s);
        }
    }
    const std::optional<FactServicio> servicio =
        co_await elegirServicio(this, std::move(ofrecidos));
    if (!vivo || !servicio) {
        co_return;
    }
    const auto vacia =
        std::find_if(formulario_.lineas.begin(), formulario_.lineas.end(), [](const Linea& l) {
            return l.descripcion.trimmed().isEmpty() && l.precio.trimmed().isEmpty();
        });
    if (vacia != formulario_.lineas.end()) {
        formulario_.lineas.erase(vacia);
    }
    formulario_.lineas.push_back(Linea{.servicioId = servicio->id,
                                       .descripcion = servicio->nombre,
                                       .precio = aTexto(servicio->precioCents)});
    cambiado_ = true;
    reconstruir();
}

QCoro::Task<void> EditorComprobante::elegirPaciente() {
    const QPointer<EditorComprobante> vivo(this);
    AgendaRemoteDataSource& agenda = agenda_;
    Clock& reloj = datos_.reloj();
    const std::optional<Conocido> paciente = co_await elegirPacienteRegistrado(this, agenda, reloj);
    if (!vivo || !paciente) {
        co_return;
    }
    const QString n = paciente->cedula.value_or(QString()).trimmed();
    const bool soloCifras = std::all_of(n.begin(), n.end(), esCifra);
    if (soloCifras && n.size() == 13) {
        formulario_.tipoId = kRuc;
    } else if ((soloCifras && n.size() == 10) || formulario_.tipoId == kConsumidorFinal) {
        formulario_.tipoId = kCedula;
    }
    formulario_.ident = n;
    formulario_.nombre = paciente->nombre.toUpper();
    const QString c = paciente->contacto.value_or(QString()).trimmed();
    if (c.contains(u'@')) {
        formulario_.correo = c;
    } else if (!c.isEmpty()) {
        formulario_.telefono = c;
    }
    cambiado_ = true;
    reconstruir();
}

// ---------------------------------------------------------------------------------------------
// Actions. Signing and sending, registering a sales note and the downloads come with the signing
// on this device and the save dialog; until then their buttons do nothing.

namespace {

// The message of a failed action: the server's own, else the action's fixed sentence.
QString mensajeDeFallo(const std::exception& e, const QString& fija) {
    if (const auto* api = dynamic_cast<const ApiException*>(&e)) {
        return api->message();
    }
    return fija;
}

}  // namespace

void EditorComprobante::empezarAccion(bool limpiarError) {
    ocupado_ = true;
    if (limpiarError) {
        error_.reset();
    }
    reconstruir();
}

void EditorComprobante::acabarAccion(std::optional<QString> fallo) {
    if (fallo) {
        error_ = std::move(fallo);
    }
    ocupado_ = false;
    reconstruir();
}

QCoro::Task<bool> EditorComprobante::guardar() {
    const CuerpoArmado armado = armar(formulario_);
    if (!armado.cuerpo) {
        error_ = armado.error;
        reconstruir();
        co_return false;
    }
    const QPointer<EditorComprobante> vivo(this);
    empezarAccion(true);
    FacturacionRemoteDataSource& datos = datos_;
    const std::optional<QString> id = id_;
    const Json cuerpo = *armado.cuerpo;
    std::optional<ComprobanteGuardado> guardado;
    std::optional<QString> fallo;
    try {
        ComprobanteGuardado respuesta = co_await datos.guardarComprobante(id, cuerpo);
        guardado = std::move(respuesta);
    } catch (const std::exception& e) {
        fallo = mensajeDeFallo(e, QStringLiteral("No se pudo guardar."));
    }
    if (!vivo) {
        co_return !fallo;
    }
    if (fallo) {
        acabarAccion(fallo);
        co_return false;
    }
    huboCambios_ = true;
    avisos_ = guardado->avisos;
    ocupado_ = false;
    poner(guardado->comprobante, false);
    showAppSnack(this, QStringLiteral("Borrador guardado."));
    co_return true;
}

QCoro::Task<bool> EditorComprobante::alDia() {
    if (id_ && !cambiado_) {
        co_return true;
    }
    const bool guardado = co_await guardar();
    co_return guardado;
}

QCoro::Task<void> EditorComprobante::releer() {
    const QPointer<EditorComprobante> vivo(this);
    FacturacionRemoteDataSource& datos = datos_;
    const QString id = id_.value_or(QString());
    try {
        const FactComprobante leido = co_await datos.comprobante(id);
        if (vivo) {
            poner(leido, false);
        }
    } catch (const std::exception&) {
        // Silent: the error line of the failed action stays.
    }
}

QCoro::Task<void> EditorComprobante::firmarYEnviar() {
    const QPointer<EditorComprobante> vivo(this);
    const bool alDiaYa = co_await alDia();
    if (!vivo || !alDiaYa) {
        co_return;
    }
    // The signed-in user's signature; none of it stands in during a support visit.
    std::optional<QString> usuario = firma_.usuario ? firma_.usuario() : std::nullopt;
    HistoriaRemoteDataSource& historia = *historia_;
    QSettings* preferencias = firma_.preferencias;
    const std::optional<FirmaGuardada> firma =
        co_await firmaDeEsteAparato(historia, preferencias, std::move(usuario));
    if (!vivo) {
        co_return;
    }
    if (!firma) {
        error_ = QStringLiteral(
            "Para firmar, carga tu firma electrónica en Mi perfil (Firma electrónica).");
        reconstruir();
        co_return;
    }
    std::optional<FactEmisor> deLaFactura;
    if (const FactEmisor* e = emisor()) {
        deLaFactura = *e;
    }
    // The buyer as the save sent it: the numbered XML must carry the same.
    const CuerpoArmado armado = armar(formulario_);
    const QString comprador =
        armado.cuerpo
            ? QString::fromStdString((*armado.cuerpo)["comprador"].value("id", std::string()))
            : QString();
    CandadoProvider* candado = firma_.candado;
    const FirmaGuardada guardada = *firma;
    PreguntasAlFirmar preguntas{
        .titular =
            [this](QString texto) {
                return preguntar(this, Pregunta{.titulo = kTituloDeTitular,
                                                .texto = std::move(texto),
                                                .no = QStringLiteral("Cancelar"),
                                                .si = QStringLiteral("Firmar igual"),
                                                .clave = QStringLiteral("fact-titular")});
            },
        .quienFirma =
            [this, candado, guardada] {
                return confirmarQuienFirma(this, candado, guardada, QStringLiteral("la factura"));
            },
        .alEmpezar = [this] { empezarAccion(true); },
        .abierto =
            [vivo] {
                return !vivo.isNull();
            }};
    FacturacionRemoteDataSource& datos = datos_;
    const Clock& reloj = datos_.reloj();
    const QString id = id_.value_or(QString());
    const FacturaFirmada hecha = co_await firmarYEnviarFactura(
        datos, reloj, id, guardada, deLaFactura, comprador, std::move(preguntas));
    if (!vivo) {
        co_return;
    }
    ocupado_ = false;
    if (hecha.error) {
        error_ = hecha.error;
    }
    if (hecha.aviso) {
        avisos_.clear();
    }
    if (hecha.comprobante) {
        huboCambios_ = true;
        poner(*hecha.comprobante, false);
    } else {
        reconstruir();
    }
    if (hecha.aviso) {
        showAppSnack(this, *hecha.aviso, hecha.avisoDeError);
    }
}

QCoro::Task<void> EditorComprobante::registrar() {
    const QPointer<EditorComprobante> vivo(this);
    const bool alDiaYa = co_await alDia();
    if (!vivo || !alDiaYa) {
        co_return;
    }
    const QDate hoy = datos_.reloj().ahora().toLocalTime().date();
    const FactEmisor* deLaNota = emisor();
    const std::optional<NotaDelTalonario> nota =
        co_await NumeroDelTalonario::pedir(this, deLaNota, hoy);
    if (!vivo || !nota) {
        co_return;
    }
    empezarAccion(true);
    const QString id = id_.value_or(QString());
    QCoro::Task<FactComprobante> pedido =
        datos_.registrarNotaDeVenta(id, nota->fecha, nota->secuencial);
    const QString fija = QStringLiteral("No se pudo registrar.");
    const std::optional<FactComprobante> registrada =
        co_await documentoDeAccion(std::move(pedido), fija);
    if (!registrada) {
        co_return;
    }
    avisos_.clear();
    poner(*registrada, false);
    showAppSnack(this, QStringLiteral("Nota de venta ") + registrada->numero.value_or(QString()) +
                           QStringLiteral(" registrada."));
}

QCoro::Task<void> EditorComprobante::verXml() {
    const QPointer<EditorComprobante> vivo(this);
    const bool alDiaYa = co_await alDia();
    if (!vivo || !alDiaYa) {
        co_return;
    }
    empezarAccion(false);
    FacturacionRemoteDataSource& datos = datos_;
    const QString id = id_.value_or(QString());
    std::optional<QString> xml;
    std::optional<QString> fallo;
    try {
        QString leido = co_await datos.xmlPrevio(id);
        xml = std::move(leido);
    } catch (const std::exception& e) {
        fallo = mensajeDeFallo(e, QStringLiteral("No se pudo armar el XML."));
    }
    if (!vivo) {
        co_return;
    }
    if (xml) {
        // Busy while the preview shows.
        const QString texto = *xml;
        co_await abrirVistaXml(this, texto);
        if (!vivo) {
            co_return;
        }
    }
    acabarAccion(fallo);
}

QCoro::Task<void> EditorComprobante::descartar() {
    const QPointer<EditorComprobante> vivo(this);
    Pregunta pregunta{.titulo = QStringLiteral("¿Descartar este borrador?"),
                      .texto = QStringLiteral("No se envió al SRI ni usó ningún número: "
                                              "simplemente deja de aparecer."),
                      .no = QStringLiteral("No"),
                      .si = QStringLiteral("Descartar"),
                      .peligro = true,
                      .clave = QStringLiteral("fact-descartar")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    if (!vivo || !si) {
        co_return;
    }
    empezarAccion(false);
    FacturacionRemoteDataSource& datos = datos_;
    const QString id = id_.value_or(QString());
    std::optional<QString> fallo;
    try {
        co_await datos.descartar(id);
    } catch (const std::exception& e) {
        fallo = mensajeDeFallo(e, QStringLiteral("No se pudo descartar."));
    }
    if (!vivo) {
        co_return;
    }
    if (fallo) {
        acabarAccion(fallo);
        co_return;
    }
    // The editor goes; it stays busy until it does.
    huboCambios_ = true;
    terminar();
}

QCoro::Task<std::optional<FactComprobante>> EditorComprobante::documentoDeAccion(
    QCoro::Task<FactComprobante> pedido, QString fija) {
    const QPointer<EditorComprobante> vivo(this);
    std::optional<FactComprobante> respuesta;
    std::optional<QString> fallo;
    try {
        FactComprobante leido = co_await pedido;
        respuesta = std::move(leido);
    } catch (const std::exception& e) {
        fallo = mensajeDeFallo(e, fija);
    }
    if (!vivo) {
        co_return std::nullopt;
    }
    if (fallo) {
        acabarAccion(fallo);
        co_return std::nullopt;
    }
    huboCambios_ = true;
    ocupado_ = false;
    co_return respuesta;
}

QCoro::Task<void> EditorComprobante::corregir() {
    empezarAccion(true);
    const QString id = id_.value_or(QString());
    QCoro::Task<FactComprobante> pedido = datos_.copiar(id);
    const QString fija = QStringLiteral("No se pudo copiar.");
    const std::optional<FactComprobante> copia =
        co_await documentoDeAccion(std::move(pedido), fija);
    if (!copia) {
        co_return;
    }
    avisos_.clear();
    poner(*copia, true);
    showAppSnack(this,
                 QStringLiteral("Copiada en un borrador nuevo: corrígela y vuelve a firmarla."));
}

QCoro::Task<void> EditorComprobante::reenviar() {
    empezarAccion(true);
    const QString id = id_.value_or(QString());
    QCoro::Task<FactComprobante> pedido = datos_.reenviar(id);
    const QString fija = QStringLiteral("No se pudo reintentar.");
    const std::optional<FactComprobante> enviado =
        co_await documentoDeAccion(std::move(pedido), fija);
    if (!enviado) {
        co_return;
    }
    poner(*enviado, false);
    showAppSnack(this, textoDelSri(*enviado), enviado->estado == u"no_autorizado");
}

QCoro::Task<void> EditorComprobante::descargar(Descarga formato) {
    const QPointer<EditorComprobante> vivo(this);
    const QString fija = QStringLiteral("No se pudo descargar.");
    empezarAccion(true);
    if (!selector_) {
        // No save dialog on this device.
        acabarAccion(fija);
        co_return;
    }
    const bool pdf = formato == Descarga::pdf;
    FacturacionRemoteDataSource& datos = datos_;
    const QString id = id_.value_or(QString());
    std::optional<QString> fallo;
    try {
        std::optional<QByteArray> bytes;
        if (pdf) {
            QByteArray ride = co_await datos.ride(id);
            bytes = std::move(ride);
        } else {
            std::optional<QByteArray> xml = co_await datos.xmlAutorizado(id);
            bytes = std::move(xml);
        }
        if (!vivo) {
            co_return;
        }
        if (!bytes) {
            // The server answered no XML.
            fallo = fija;
        } else {
            QString extension = pdf ? QStringLiteral("pdf") : QStringLiteral("xml");
            QString nombre = QStringLiteral("factura-") + numero_.value_or(id) + u'.' + extension;
            QString titulo = pdf ? QStringLiteral("Guardar la factura (RIDE)")
                                 : QStringLiteral("Guardar el XML autorizado");
            const GuardarArchivo guardarArchivo(*selector_);
            const bool guardado = co_await guardarArchivo.guardar(
                std::move(*bytes), std::move(extension), std::move(nombre), std::move(titulo));
            Q_UNUSED(guardado);
        }
    } catch (const std::exception& e) {
        fallo = mensajeDeFallo(e, fija);
    }
    if (!vivo) {
        co_return;
    }
    acabarAccion(fallo);
}

QCoro::Task<void> EditorComprobante::cerrar() {
    if (cambiado_ && editable()) {
        const QPointer<EditorComprobante> vivo(this);
        Pregunta pregunta{.titulo = QStringLiteral("Hay cambios sin guardar"),
                          .texto = QStringLiteral("¿Salir sin guardarlos?"),
                          .no = QStringLiteral("Seguir aquí"),
                          .si = QStringLiteral("Salir"),
                          .clave = QStringLiteral("fact-salir-sin-guardar")};
        const bool salir = co_await preguntar(this, std::move(pregunta));
        if (!vivo || !salir) {
            co_return;
        }
    }
    terminar();
}

void EditorComprobante::terminar() {
    // Whichever holds the editor: the dialog, or the page of a narrow window.
    terminarHojaDeFormulario(this, huboCambios_);
    terminarPagina(this, huboCambios_);
}
