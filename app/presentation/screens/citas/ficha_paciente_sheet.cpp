#include "presentation/screens/citas/ficha_paciente_sheet.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "domain/entities/admin_user.h"
#include "domain/entities/agenda.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/screens/citas/historial_tab.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <utility>

namespace {

constexpr int kIconoDeDetalle = 14;
constexpr int kIconoDeEstado = 18;
// Four tiles side by side in a phone's sheet.
constexpr int kAnchoMinimoDeCuenta = 72;

QColor indigoDeLaMarca() {
    return QColor::fromRgba(AppColors::kIndigo);
}

QLabel* enSuColor(QLabel* etiqueta, const QColor& color) {
    QPalette tinta = etiqueta->palette();
    tinta.setColor(QPalette::WindowText, color);
    etiqueta->setPalette(tinta);
    return etiqueta;
}

QLabel* figuraDeLaFicha(Icono icono_, const QColor& color, int lado, QWidget* parent) {
    auto* figura = new QLabel(parent);
    figura->setPixmap(icono(icono_, color).pixmap(lado, lado));
    figura->setFixedSize(lado, lado);
    figura->setAlignment(Qt::AlignCenter);
    return figura;
}

// One count of the file: the number in bold and in its colour over its label, on a light tint
// of that colour.
class CuentaDeLaFicha final : public QWidget {
public:
    CuentaDeLaFicha(qint64 cuenta, const QString& etiqueta, const QColor& color,
                    const QString& clave, QWidget* parent = nullptr)
        : QWidget(parent), color_(color) {
        setObjectName(clave);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(12, 10, 12, 10);
        columna->setSpacing(0);
        QLabel* numero = textoPlano(QString::number(cuenta), this);
        numero->setObjectName(QStringLiteral("cuenta-numero"));
        QFont grande = numero->font();
        grande.setPixelSize(20);
        grande.setWeight(QFont::Bold);
        numero->setFont(grande);
        columna->addWidget(enSuColor(numero, color));
        QLabel* texto = notaPequena(etiqueta, this);
        texto->setObjectName(QStringLiteral("cuenta-etiqueta"));
        texto->setWordWrap(false);
        columna->addWidget(texto);
    }

    QSize sizeHint() const override {
        const QSize contenido = QWidget::sizeHint();
        return {std::max(contenido.width(), kAnchoMinimoDeCuenta), contenido.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(forma, conOpacidad(color_, 0.10));
    }

private:
    QColor color_;
};

// A detail line of the file: a small muted icon and a small muted text.
QWidget* lineaDeLaFicha(Icono icono_, const QString& texto, const QString& clave, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* fila = new QWidget(parent);
    fila->setObjectName(clave);
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(0, 0, 0, 0);
    linea->setSpacing(8);
    QLabel* figura = figuraDeLaFicha(icono_, tema.onSurfaceVariant, kIconoDeDetalle, fila);
    QLabel* valor = notaPequena(texto, fila);
    valor->setObjectName(QStringLiteral("linea-texto"));
    valor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As tall as the text's first line, so the icon stands beside it.
    figura->setFixedHeight(QFontMetrics(valor->font()).height());
    linea->addWidget(figura, 0, Qt::AlignTop);
    linea->addWidget(valor, 1);
    return fila;
}

// One appointment of the file: the state's icon, the day and time over who and what, and the
// state's label at the end, in the state's colour. It does nothing when clicked.
QWidget* filaCitaDeLaFicha(const CitaDeLaFicha& cita, const QDateTime& ahora, int indice,
                           QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    const AspectoDeAsistencia aspecto = aspectoDeCitaDeLaFicha(cita, ahora, tema);
    auto* fila = new QWidget(parent);
    const QString clave = QStringLiteral("ficha-cita-%1").arg(indice);
    fila->setObjectName(clave);
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(0, 8, 0, 8);
    linea->setSpacing(12);
    linea->addWidget(figuraDeLaFicha(aspecto.icono, aspecto.color, kIconoDeEstado, fila), 0,
                     Qt::AlignVCenter);

    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* cuando = rotulo(diaEnPalabras(cita.dia) + QStringLiteral(" · ") + cita.hora, fila);
    cuando->setObjectName(clave + QStringLiteral("-cuando"));
    QFont fuerte = tema.textStyle(TextStyle::bodyMedium, cuando->font());
    fuerte.setWeight(QFont::DemiBold);
    cuando->setFont(fuerte);
    textos->addWidget(cuando);
    QStringList quien;
    for (const std::optional<QString>& parte : {cita.profesional, cita.especialidad}) {
        if (parte && !parte->isEmpty()) {
            quien << *parte;
        }
    }
    if (!quien.isEmpty()) {
        QLabel* detalle = notaPequena(quien.join(QStringLiteral(" · ")), fila);
        detalle->setObjectName(clave + QStringLiteral("-detalle"));
        textos->addWidget(detalle);
    }
    linea->addLayout(textos, 1);

    QLabel* estado = textoPlano(aspecto.etiqueta, fila);
    estado->setObjectName(clave + QStringLiteral("-estado"));
    QFont pequena = tema.textStyle(TextStyle::bodySmall, estado->font());
    pequena.setWeight(QFont::DemiBold);
    estado->setFont(pequena);
    linea->addWidget(enSuColor(estado, aspecto.color), 0, Qt::AlignVCenter);
    return fila;
}

// The next appointment in a box tinted with the brand's indigo.
class CajaDeLaProxima final : public QWidget {
public:
    CajaDeLaProxima(const QString& proxima, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ficha-proxima"));
        auto* linea = new QHBoxLayout(this);
        linea->setContentsMargins(14, 12, 14, 12);
        linea->setSpacing(10);
        linea->addWidget(figuraDeLaFicha(Icono::calendario, indigoDeLaMarca(), 18, this), 0,
                         Qt::AlignTop);
        QLabel* texto = rotulo(QStringLiteral("Próxima cita: ") + proxima, this);
        texto->setObjectName(QStringLiteral("ficha-proxima-texto"));
        linea->addWidget(texto, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(forma, conOpacidad(indigoDeLaMarca(), 0.10));
    }
};

// The sheet's content: reads the file once it is shown and shows the first case that holds
// (the error with its retry, the spinner, the file). It scrolls once the sheet is full; in the
// dialog it is as tall as the file at the dialog's width.
class HojaDeFichaDelPaciente final : public QScrollArea {
public:
    HojaDeFichaDelPaciente(ServiciosDePacientes servicios, QString pacienteId,
                           std::function<void()> cerrar, QWidget* parent = nullptr)
        : QScrollArea(parent),
          servicios_(servicios),
          id_(std::move(pacienteId)),
          cerrar_(std::move(cerrar)) {
        setObjectName(QStringLiteral("ficha-paciente-contenido"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* lienzo = new QWidget;
        lugar_ = new QVBoxLayout(lienzo);
        lugar_->setContentsMargins(24, 20, 24, 24);
        lugar_->setSpacing(0);
        setWidget(lienzo);
        // On the sheet's own surface, not the page's colour.
        viewport()->setAutoFillBackground(false);
        lienzo->setAutoFillBackground(false);
        pintar();
        QTimer::singleShot(0, this, [this] { cargar(); });
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override {
        const int alto = widget()->heightForWidth(ancho);
        return alto >= 0 ? alto : widget()->sizeHint().height();
    }
    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override { return {200, 160}; }

private:
    QCoro::Task<void> cargar() {
        const QPointer<HojaDeFichaDelPaciente> vivo(this);
        error_.reset();
        pintar();
        const QString id = id_;
        std::optional<FichaDelPaciente> leida;
        std::optional<QString> fallo;
        try {
            FichaDelPaciente respuesta = co_await servicios_.agenda.fichaDelPaciente(id);
            leida = std::move(respuesta);
        } catch (const ApiException& e) {
            fallo = e.message();
        } catch (const std::exception& e) {
            fallo = QStringLiteral("No se pudo abrir la ficha (") + QString::fromUtf8(e.what()) +
                    QStringLiteral(").");
        }
        if (!vivo) {
            co_return;
        }
        if (leida) {
            ficha_ = std::move(leida);
        }
        error_ = fallo;
        pintar();
    }

    void pintar() {
        QWidget* nueva = nullptr;
        if (error_) {
            nueva = vistaDeError();
        } else if (!ficha_) {
            nueva = cargandoCentrado(QStringLiteral("ficha-cargando"));
            nueva->setMinimumHeight(160);
        } else {
            nueva = vistaDeLaFicha(*ficha_);
        }
        pieza_ = reemplazarPieza(lugar_, pieza_, nueva);
        updateGeometry();
    }

    QWidget* vistaDeError() {
        auto* caja = new QWidget;
        auto* columna = new QVBoxLayout(caja);
        columna->setContentsMargins(0, 24, 0, 8);
        columna->setSpacing(16);
        QLabel* texto = rotulo(*error_, caja);
        texto->setObjectName(QStringLiteral("ficha-error"));
        texto->setAlignment(Qt::AlignCenter);
        columna->addWidget(texto);
        auto* otraVez = new QPushButton(icono(Icono::refrescar, AppTheme::of(this).primary),
                                        QStringLiteral("Reintentar"), caja);
        otraVez->setObjectName(QStringLiteral("ficha-reintentar"));
        otraVez->setProperty("variante", QStringLiteral("tonal"));
        connect(otraVez, &QPushButton::clicked, this, [this] { cargar(); });
        columna->addWidget(otraVez, 0, Qt::AlignHCenter);
        return caja;
    }

    QWidget* vistaDeLaFicha(const FichaDelPaciente& ficha) {
        const AppTheme& tema = AppTheme::of(this);
        auto* caja = new QWidget;
        caja->setObjectName(QStringLiteral("ficha"));
        auto* columna = new QVBoxLayout(caja);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(10);

        auto* cabeza = new QHBoxLayout;
        cabeza->setSpacing(12);
        cabeza->addWidget(figuraDeLaFicha(Icono::carpetaCompartida, indigoDeLaMarca(), 28, caja), 0,
                          Qt::AlignTop);
        QLabel* nombre = rotulo(ficha.nombre, caja);
        nombre->setObjectName(QStringLiteral("ficha-nombre"));
        QFont titulo = tema.textStyle(TextStyle::titleLarge, nombre->font());
        titulo.setWeight(QFont::Bold);
        nombre->setFont(titulo);
        cabeza->addWidget(nombre, 1, Qt::AlignVCenter);
        auto* cerrar = new QToolButton(caja);
        cerrar->setObjectName(QStringLiteral("ficha-cerrar"));
        cerrar->setProperty("variante", QStringLiteral("text"));
        cerrar->setIcon(icono(Icono::cerrar, tema.onSurfaceVariant));
        cerrar->setIconSize(QSize(20, 20));
        // Never squeezed below its glyph while the sheet takes the file's height.
        cerrar->setFixedSize(36, 36);
        cerrar->setAccessibleName(QStringLiteral("Cerrar"));
        ponerAyuda(cerrar, QStringLiteral("Cerrar"));
        connect(cerrar, &QToolButton::clicked, this, [this] {
            if (cerrar_) {
                cerrar_();
            }
        });
        cabeza->addWidget(cerrar, 0, Qt::AlignTop);
        columna->addLayout(cabeza);
        columna->addSpacing(4);

        columna->addWidget(lineaDeLaFicha(Icono::huella, QStringLiteral("CI ") + ficha.cedula,
                                          QStringLiteral("ficha-cedula"), caja));
        if (ficha.contacto && !ficha.contacto->isEmpty()) {
            columna->addWidget(lineaDeLaFicha(Icono::telefono, *ficha.contacto,
                                              QStringLiteral("ficha-contacto"), caja));
            if (puedeAbrirChats(servicios_.auth)) {
                auto* whatsapp = new QPushButton(icono(Icono::chat, tema.primary),
                                                 QStringLiteral("Escribir por WhatsApp"), caja);
                whatsapp->setObjectName(QStringLiteral("ficha-whatsapp"));
                whatsapp->setProperty("variante", QStringLiteral("tonal"));
                whatsapp->setIconSize(QSize(18, 18));
                connect(whatsapp, &QPushButton::clicked, this, [this, whatsapp] {
                    const bool cerrarAntes = true;
                    escribirPorWhatsApp(whatsapp, servicios_.agenda, servicios_.router, id_,
                                        cerrarAntes);
                });
                columna->addWidget(whatsapp, 0, Qt::AlignLeft);
            }
        }
        if (!ficha.otrosNombres.isEmpty()) {
            columna->addWidget(lineaDeLaFicha(Icono::personas,
                                              QStringLiteral("También aparece como: ") +
                                                  ficha.otrosNombres.join(QStringLiteral(", ")),
                                              QStringLiteral("ficha-otros-nombres"), caja));
        }

        columna->addSpacing(6);
        auto* cuentas = new FilaQueSeParte(caja);
        cuentas->setObjectName(QStringLiteral("ficha-cuentas"));
        cuentas->agregar(new CuentaDeLaFicha(ficha.vino, QStringLiteral("Vino"),
                                             QColor::fromRgba(AppColors::kVerde),
                                             QStringLiteral("cuenta-vino")));
        cuentas->agregar(new CuentaDeLaFicha(ficha.noVino, QStringLiteral("No vino"), tema.error,
                                             QStringLiteral("cuenta-no-vino")));
        cuentas->agregar(new CuentaDeLaFicha(ficha.canceladas, QStringLiteral("Canceladas"),
                                             tema.onSurfaceVariant,
                                             QStringLiteral("cuenta-canceladas")));
        if (ficha.sinMarcar > 0) {
            cuentas->agregar(new CuentaDeLaFicha(ficha.sinMarcar, QStringLiteral("Sin apuntar"),
                                                 QColor::fromRgba(AppColors::kAmbar),
                                                 QStringLiteral("cuenta-sin-marcar")));
        }
        columna->addWidget(cuentas);

        if (ficha.proxima) {
            columna->addWidget(new CajaDeLaProxima(*ficha.proxima, caja));
        }

        columna->addSpacing(8);
        QLabel* encabezado = textoPlano(QStringLiteral("Sus citas"), caja);
        encabezado->setObjectName(QStringLiteral("ficha-sus-citas"));
        encabezado->setFont(tema.textStyle(TextStyle::titleMedium, encabezado->font()));
        columna->addWidget(encabezado);
        auto* citas = new QVBoxLayout;
        citas->setSpacing(0);
        const QDateTime ahora = servicios_.reloj.ahora();
        int indice = 0;
        for (const CitaDeLaFicha& cita : ficha.citas) {
            if (indice > 0) {
                auto* divisor = new QFrame(caja);
                divisor->setProperty("rol", QStringLiteral("divisor"));
                citas->addWidget(divisor);
            }
            citas->addWidget(filaCitaDeLaFicha(cita, ahora, indice++, caja));
        }
        columna->addLayout(citas);
        columna->addStretch();
        return caja;
    }

    ServiciosDePacientes servicios_;
    QString id_;
    std::function<void()> cerrar_;
    std::optional<FichaDelPaciente> ficha_;
    std::optional<QString> error_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* pieza_ = nullptr;
};

// The sheet or dialog that holds `w`, if any.
AppSheet* hojaQueLoTiene(QWidget* w) {
    for (QWidget* arriba = w; arriba; arriba = arriba->parentWidget()) {
        if (auto* hoja = qobject_cast<AppSheet*>(arriba)) {
            return hoja;
        }
    }
    return nullptr;
}

}  // namespace

AspectoDeAsistencia aspectoDeCitaDeLaFicha(const CitaDeLaFicha& cita, const QDateTime& ahora,
                                           const AppTheme& tema) {
    const bool marcada =
        cita.estado == u"cumplida" || cita.estado == u"no_vino" || cita.estado == u"cancelada";
    if (!marcada && cita.esFutura(ahora)) {
        return {Icono::reloj, indigoDeLaMarca(), QStringLiteral("Pendiente")};
    }
    return aspectoDeAsistencia(cita.estado, tema);
}

bool puedeAbrirChats(const AuthProvider& auth) {
    const std::optional<AdminUser> usuario = auth.user();
    if (!usuario) {
        return false;
    }
    return usuario->role == u"owner" || usuario->role == u"admin" || usuario->role == u"agent";
}

QCoro::Task<void> escribirPorWhatsApp(QWidget* contexto, AgendaRemoteDataSource& agenda,
                                      AppRouter& router, QString pacienteId, bool cerrarAntes) {
    // Taken before the wait: the sheet and the router may be gone once the server answers.
    const QPointer<QWidget> vivo(contexto);
    const QPointer<AppRouter> enrutador(&router);
    const QPointer<AppSheet> hoja(hojaQueLoTiene(contexto));
    const QString id = pacienteId;
    QString conversacion;
    try {
        const QString dada = co_await agenda.chatDeWhatsApp(id);
        conversacion = dada;
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(vivo, e.message(), true);
        }
        co_return;
    }
    if (cerrarAntes && hoja) {
        hoja->reject();
    }
    if (enrutador) {
        enrutador->go(AppRoutes::conversacion(conversacion));
    }
}

QCoro::Task<void> verFichaDelPaciente(QWidget* contexto, ServiciosDePacientes servicios,
                                      QString pacienteId) {
    // Set once the sheet exists: the close button of the content closes its sheet.
    auto hoja = std::make_shared<QPointer<AppSheet>>();
    auto* contenido = new HojaDeFichaDelPaciente(servicios, std::move(pacienteId), [hoja] {
        if (*hoja) {
            (*hoja)->reject();
        }
    });
    auto* abierta = new AppSheet(
        contexto, contenido,
        SheetOptions{
            .maxWidth = 560, .maxHeight = 720, .mobileHeightFactor = 0.85, .dragHandle = true});
    abierta->setObjectName(QStringLiteral("ficha-paciente"));
    *hoja = abierta;
    QCoro::Task<int> cierre = abierta->abrir();
    const int fin = co_await cierre;
    Q_UNUSED(fin);
}
