#include "presentation/screens/citas/pagina_citas_tab.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/config/app_config.h"
#include "core/errors/error_de_formato.h"
#include "core/navegador/abrir_navegador.h"
#include "core/network/imagen_de_red.h"
#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "core/theme/responsive.h"
#include "core/utils/numeros.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/elegir_color.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/nombre_del_tema.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/retirar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <tuple>
#include <utility>

namespace {

const QString kNoSeLeyeronLosAjustes =
    QStringLiteral("No se pudieron leer los ajustes de la página.");
const QString kRevisaLosColores = QStringLiteral("Revisa los colores: cada uno como #0B7285.");
constexpr int kMaximoDeTemas = 12;
constexpr int kAnchoDeLaColumna = 760;
constexpr int kAnchoDeLaVista = 260;
// The logo as the server keeps it is at most 2 MB; a little room over that.
constexpr qint64 kLimiteDelLogo = 3 * 1024 * 1024;

struct EleccionDeRegla {
    qint64 valor;
    const char* texto;
};

struct ReglaDeLaPagina {
    const char* etiqueta;
    std::vector<EleccionDeRegla> elecciones;
};

const std::array<ReglaDeLaPagina, 3>& reglasDeLaPagina() {
    static const std::array<ReglaDeLaPagina, 3> reglas = {
        ReglaDeLaPagina{"Se puede reservar desde",
                        {{0, "En el momento"},
                         {60, "1 hora antes"},
                         {120, "2 horas antes"},
                         {240, "4 horas antes"},
                         {1440, "Un día antes"},
                         {2880, "Dos días antes"}}},
        ReglaDeLaPagina{"Y hasta",
                        {{7, "Una semana antes"},
                         {15, "15 días antes"},
                         {30, "30 días antes"},
                         {60, "60 días antes"},
                         {90, "90 días antes"}}},
        ReglaDeLaPagina{"Cancelar o cambiar desde la página",
                        {{0, "Hasta la hora de la cita"},
                         {2, "Hasta 2 horas antes"},
                         {12, "Hasta 12 horas antes"},
                         {24, "Hasta 24 horas antes"},
                         {48, "Hasta 48 horas antes"}}},
    };
    return reglas;
}

bool esDeNombreDePagina(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-';
}

bool esColorEscrito(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return forma.match(texto.trimmed()).hasMatch();
}

QString dominioDeLasPaginas() {
    return QString::fromLatin1(AppConfig::kDominioDePaginas);
}

Json textoONuloDeLaPagina(const QString& texto) {
    return texto.isEmpty() ? Json(nullptr) : Json(texto.toStdString());
}

// A dot of `color` for a chip.
QIcon puntoDeColor(const QColor& color) {
    QPixmap lienzo(28, 28);
    lienzo.setDevicePixelRatio(2);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(color);
    p.drawEllipse(QRectF(1, 1, 12, 12));
    return QIcon(lienzo);
}

QPushButton* chipDeTema(const QString& texto, const QString& principal, const QString& clave,
                        QWidget* parent) {
    auto* chip = new QPushButton(texto, parent);
    chip->setObjectName(clave);
    chip->setProperty("variante", QStringLiteral("chip"));
    chip->setIcon(puntoDeColor(colorDeHex(principal).value_or(QColor(Qt::transparent))));
    return chip;
}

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
        imagen->setPixmap(icono(glifo, elegida ? tema.primary : tema.onSurfaceVariant)
                              .pixmap(28, 28));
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
        conTeclado_ = event->reason() == Qt::TabFocusReason ||
                      event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

private:
    bool elegida_;
    bool conTeclado_ = false;
};

// A colour's swatch: the colour its field's text gives, or empty while that is no colour.
class MuestraDeColorDePagina final : public QAbstractButton {
public:
    MuestraDeColorDePagina(const QLineEdit* campo, QWidget* parent)
        : QAbstractButton(parent), campo_(campo) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme& tema = AppTheme::of(this);
        p.setPen(QPen(hasFocus() ? tema.primary : tema.line, hasFocus() ? 2 : 1));
        p.setBrush(colorDeHex(campo_->text()).value_or(QColor(Qt::transparent)));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }

private:
    const QLineEdit* campo_;
};

QLineEdit* campoDePagina(const QString& clave, const QString& pista, QWidget* parent) {
    auto* campo = new QLineEdit(parent);
    campo->setObjectName(clave);
    campo->setPlaceholderText(pista);
    return campo;
}

// A field under its label, with its error line under it.
QWidget* campoConEtiqueta(const QString& etiqueta, QWidget* campo, QLabel* error,
                          QWidget* debajo = nullptr) {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    columna->addWidget(etiquetaDeCampo(etiqueta, caja));
    if (debajo) {
        columna->addWidget(debajo);
    }
    columna->addWidget(campo);
    campo->show();
    if (error) {
        columna->addWidget(error);
    }
    return caja;
}

// An empty box whose column `lugar` takes a piece that is built again after changes.
QWidget* cajaConLugar(QPointer<QVBoxLayout>& lugar) {
    auto* caja = new QWidget;
    lugar = new QVBoxLayout(caja);
    lugar->setContentsMargins(0, 0, 0, 0);
    return caja;
}

}  // namespace

// The tab.

PaginaCitasTab::PaginaCitasTab(ServiciosDePaginaCitas servicios, QWidget* parent)
    : QWidget(parent),
      servicios_(servicios),
      fuente_(servicios.api),
      red_(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("pagina-citas"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    subdominio_ = campoDePagina(QStringLiteral("pagina-citas-subdominio"),
                                QStringLiteral("aurora"), this);
    soloCaracteres(subdominio_, esDeNombreDePagina, 40);
    ponerSufijo(subdominio_, QStringLiteral(".") + dominioDeLasPaginas());
    connect(subdominio_, &QLineEdit::textEdited, this, &PaginaCitasTab::alEscribirNombre);
    whatsapp_ = campoDePagina(QStringLiteral("pagina-citas-whatsapp"),
                              QStringLiteral("099 123 4567"), this);
    whatsapp_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    nombrePropio_ = campoDePagina(QStringLiteral("pagina-citas-nombre"), QString(), this);
    nombrePropio_->setMaxLength(60);
    lema_ = campoDePagina(QStringLiteral("pagina-citas-lema"),
                          QStringLiteral("Medicina familiar en Santo Domingo"), this);
    lema_->setMaxLength(120);
    for (QLineEdit* campo : {nombrePropio_, lema_}) {
        connect(campo, &QLineEdit::textChanged, this, &PaginaCitasTab::ponerVista);
    }
    for (std::size_t i = 0; i < colores_.size(); ++i) {
        const QString clave = QString::fromLatin1(clavesDeColor()[i].first);
        QLineEdit* campo = campoDePagina(QStringLiteral("pagina-color-") + clave,
                                         QStringLiteral("#0B7285"), this);
        campo->setFixedWidth(124);
        campo->setAccessibleName(QString::fromUtf8(clavesDeColor()[i].second));
        soloCaracteres(campo, esCaracterDeColor, 7);
        connect(campo, &QLineEdit::textEdited, this, [this] {
            propios_ = true;
            refrescar();
        });
        colores_[i] = campo;
    }
    for (QLineEdit* campo : {subdominio_, whatsapp_, nombrePropio_, lema_}) {
        campo->hide();
    }
    for (QLineEdit* campo : colores_) {
        campo->hide();
    }
    mostrarEstado();
    cargar();
}

PaginaCitasTab::~PaginaCitasTab() = default;

const std::array<std::pair<const char*, const char*>, 3>& PaginaCitasTab::clavesDeColor() {
    static const std::array<std::pair<const char*, const char*>, 3> claves = {
        std::pair{"principal", "Principal (cabecera, botones, la hora elegida)"},
        std::pair{"acento", "Acento («Primera hora libre» y lo que resalta)"},
        std::pair{"fondo", "Fondo"}};
    return claves;
}

const std::vector<TemaDeLaPagina>& PaginaCitasTab::temasIncluidos() {
    static const std::vector<TemaDeLaPagina> temas = {
        {{QStringLiteral("#1D5FA8"), QStringLiteral("#F2B33D"), QStringLiteral("#F3F6FB")},
         QStringLiteral("Mar")},
        {{QStringLiteral("#8E2F62"), QStringLiteral("#E8A23B"), QStringLiteral("#FBF5F8")},
         QStringLiteral("Vino")},
        {{QStringLiteral("#5B4BB7"), QStringLiteral("#F49A8C"), QStringLiteral("#F6F4FC")},
         QStringLiteral("Lavanda")},
        {{QStringLiteral("#334155"), QStringLiteral("#14B8A6"), QStringLiteral("#F5F6F8")},
         QStringLiteral("Grafito")},
    };
    return temas;
}

ColoresPagina PaginaCitasTab::delDiseno(const std::optional<AjustesPaginaCitas>& cargados,
                                        const QString& diseno) {
    if (cargados && cargados->coloresDelDiseno.contains(diseno)) {
        return cargados->coloresDelDiseno.value(diseno);
    }
    if (diseno == u"cercana") {
        return {QStringLiteral("#1F6B52"), QStringLiteral("#F3A27A"), QStringLiteral("#FBF6EF")};
    }
    return {QStringLiteral("#0B7285"), QStringLiteral("#0E7A53"), QStringLiteral("#F4F7F9")};
}

QString PaginaCitasTab::bonito(const QString& whatsapp) {
    QString numero = whatsapp;
    if (numero.startsWith(QStringLiteral("593"))) {
        numero = QStringLiteral("0") + numero.mid(3);
    }
    if (numero.size() != 10) {
        return whatsapp;
    }
    return numero.left(3) + u' ' + numero.mid(3, 3) + u' ' + numero.mid(6);
}

QString PaginaCitasTab::subtituloDeServicio(const ServicioDeLaPagina& servicio) {
    QStringList partes{QString::number(servicio.duracionMin) + QStringLiteral(" min")};
    if (servicio.precio) {
        // Whole dollars alone, else the cents after a decimal point.
        const Dinero precio(*servicio.precio);
        const qint64 centavos = precio.centavos();
        partes << QStringLiteral("$") + (centavos % 100 == 0 ? QString::number(centavos / 100)
                                                             : precio.texto().replace(u',', u'.'));
    }
    partes << servicio.profesional;
    return partes.join(QStringLiteral(" · "));
}

QString PaginaCitasTab::textoDeRegla(int regla, qint64 valor) {
    switch (regla) {
        case 0:
            return QString::number(valor) + QStringLiteral(" minutos antes");
        case 1:
            return QString::number(valor) + QStringLiteral(" días antes");
        default:
            return QStringLiteral("Hasta ") + QString::number(valor) +
                   QStringLiteral(" horas antes");
    }
}

std::optional<ColoresPagina> PaginaCitasTab::coloresEscritos() const {
    std::array<QString, 3> textos;
    for (std::size_t i = 0; i < colores_.size(); ++i) {
        textos[i] = colores_[i]->text().trimmed();
        if (!esColorEscrito(textos[i])) {
            return std::nullopt;
        }
    }
    return ColoresPagina{textos[0], textos[1], textos[2]};
}

// Loading and the state shown.

QCoro::Task<void> PaginaCitasTab::cargar() {
    const QPointer<PaginaCitasTab> vivo(this);
    std::optional<QString> error;
    try {
        const AjustesPaginaCitas ajustes = co_await fuente_.ajustes();
        if (!vivo) {
            co_return;
        }
        poner(ajustes);
        co_return;
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeFormato&) {
        error = kNoSeLeyeronLosAjustes;
    }
    if (vivo) {
        errorDeCarga_ = error;
        mostrarEstado();
    }
}

void PaginaCitasTab::mostrarEstado() {
    QWidget* nuevo = nullptr;
    if (cargados_) {
        if (pagina_) {
            return;
        }
        construir();
        return;
    }
    if (errorDeCarga_) {
        auto* error = new ErrorState(*errorDeCarga_, [this] { cargar(); });
        error->setObjectName(QStringLiteral("pagina-citas-error"));
        nuevo = error;
    } else {
        nuevo = cargandoCentrado(QStringLiteral("pagina-citas-cargando"));
    }
    estado_ = reemplazarPieza(lugar_, estado_, nuevo);
}

void PaginaCitasTab::poner(const AjustesPaginaCitas& a) {
    cargados_ = a;
    errorDeCarga_.reset();
    encendida_ = a.encendida;
    subdominio_->setText(a.subdominio.value_or(a.sugerencia.value_or(QString())));
    nombrePropio_->setText(a.nombrePropio.value_or(QString()));
    lema_->setText(a.lema.value_or(QString()));
    whatsapp_->setText(a.whatsapp ? bonito(*a.whatsapp) : QString());
    diseno_ = a.diseno;
    propios_ = a.colores.has_value();
    ponerColores(a.colores.value_or(delDiseno(cargados_, diseno_)));
    anticipacion_ = a.anticipacionMin;
    diasAdelante_ = a.diasAdelante;
    cancelarHoras_ = a.cancelarHoras;
    motivo_ = a.motivo;
    primeroDisponible_ = a.primeroDisponible;
    mostrarPrecios_ = a.mostrarPrecios;
    temas_ = a.temas;
    enPagina_.clear();
    for (const ServicioDeLaPagina& s : a.servicios) {
        enPagina_.emplace_back(s.id, s.enPagina);
    }
    revision_.cancel();
    revisado_.reset();
    mostrarEstado();
    if (encendidaFila_) {
        encendidaFila_->setChecked(encendida_);
        primeroFila_->setChecked(primeroDisponible_);
        preciosFila_->setChecked(mostrarPrecios_);
        reglas_ = reemplazarPieza(lugarDeReglas_, reglas_, reglas());
    }
    ponerCargados(a);
}

void PaginaCitasTab::ponerCargados(const AjustesPaginaCitas& a) {
    cargados_ = a;
    if (!encendidaFila_) {
        return;
    }
    nombrePropio_->setPlaceholderText(a.nombre);
    direccion_ = reemplazarPieza(lugarDeDireccion_, direccion_, direccion());
    listaDeServicios_ = reemplazarPieza(lugarDeServicios_, listaDeServicios_, reservar());
    const QString logo = a.logo.value_or(QString());
    if (logo != logoTraido_) {
        logoTraido_ = logo;
        imagenDelLogo_ = QImage();
        if (!logo.isEmpty()) {
            traerLogo(logo);
        }
    }
    logo_ = reemplazarPieza(lugarDeLogo_, logo_, this->logo());
    refrescar();
}

void PaginaCitasTab::ponerColores(const ColoresPagina& c) {
    colores_[0]->setText(c.principal);
    colores_[1]->setText(c.acento);
    colores_[2]->setText(c.fondo);
}

std::optional<QUrl> PaginaCitasTab::direccionDelLogo() const {
    if (!cargados_ || !cargados_->logo) {
        return std::nullopt;
    }
    // Appended as the server means it, and kept only while it stays on the server: a path such
    // as "@otro.host/x.png" must not lead the picture elsewhere.
    const QUrl base(servicios_.apiBaseUrl);
    const QUrl url(servicios_.apiBaseUrl + *cargados_->logo, QUrl::StrictMode);
    if (!url.isValid() || base.host().isEmpty() || !mismoOrigen(url, base) ||
        !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QCoro::Task<void> PaginaCitasTab::traerLogo(QString logo) {
    const QPointer<PaginaCitasTab> vivo(this);
    const std::optional<QUrl> direccion = direccionDelLogo();
    if (!direccion) {
        co_return;
    }
    const QUrl url = *direccion;
    QNetworkAccessManager& red = *red_;
    const QImage imagen = co_await traerImagen(red, url, kLimiteDelLogo);
    if (!vivo || logoTraido_ != logo) {
        co_return;
    }
    imagenDelLogo_ = imagen;
    if (logo_) {
        logo_ = reemplazarPieza(lugarDeLogo_, logo_, this->logo());
    }
    refrescar();
}

// The page and its layout.

void PaginaCitasTab::construir() {
    estrecha_ = ResponsiveContext::isMobile(this);
    tarjetas_ = {
        seccion(QStringLiteral("Tu página para sacar citas"), Icono::globo, laPagina(), QString(),
                QStringLiteral("pagina-citas-la-pagina")),
        seccion(QStringLiteral("Qué se puede reservar"), Icono::lista,
                [this] {
                    auto* caja = new QWidget;
                    auto* columna = new QVBoxLayout(caja);
                    columna->setContentsMargins(0, 0, 0, 0);
                    columna->setSpacing(8);
                    lugarDeServicios_ = new QVBoxLayout;
                    lugarDeServicios_->setContentsMargins(0, 0, 0, 0);
                    columna->addLayout(lugarDeServicios_);
                    listaDeServicios_ = reemplazarPieza(lugarDeServicios_, nullptr, reservar());
                    auto* primero = new SwitchRow(
                        QStringLiteral("Ofrecer «el primero disponible»"),
                        QStringLiteral("Si el paciente no elige médico, le damos la hora más "
                                       "pronta."),
                        caja);
                    primero->setObjectName(QStringLiteral("pagina-citas-primero"));
                    primero->setChecked(primeroDisponible_);
                    connect(primero, &SwitchRow::toggled, this,
                            [this](bool si) { primeroDisponible_ = si; });
                    auto* precios = new SwitchRow(QStringLiteral("Mostrar los precios"), {}, caja);
                    precios->setObjectName(QStringLiteral("pagina-citas-precios"));
                    precios->setChecked(mostrarPrecios_);
                    connect(precios, &SwitchRow::toggled, this,
                            [this](bool si) { mostrarPrecios_ = si; });
                    columna->addWidget(primero);
                    columna->addWidget(precios);
                    primeroFila_ = primero;
                    preciosFila_ = precios;
                    return caja;
                }(),
                QString(), QStringLiteral("pagina-citas-reservar")),
        seccion(QStringLiteral("Reglas"), Icono::reloj,
                [this] {
                    QWidget* caja = cajaConLugar(lugarDeReglas_);
                    reglas_ = reemplazarPieza(lugarDeReglas_, nullptr, reglas());
                    return caja;
                }(),
                QStringLiteral("Siempre: una sola cita activa por documento con cada profesional, "
                               "y al público solo se ve «libre» u «ocupado». El paciente confirma "
                               "escribiéndole al bot por WhatsApp: no cuesta nada."),
                QStringLiteral("pagina-citas-reglas")),
        seccion(QStringLiteral("Diseño de la página"), Icono::pincel, seccionDiseno(),
                QStringLiteral("Los pasos, las reglas y las citas son los mismos en los dos: solo "
                               "cambia cómo se ve. Se cambia al guardar."),
                QStringLiteral("pagina-citas-diseno")),
        seccion(QStringLiteral("Colores"), Icono::paleta, seccionColores(),
                QStringLiteral("Elige un tema, toca un color para abrir la paleta o escribe su "
                               "código. «Así se verá» cambia al momento, y tu combinación se puede "
                               "guardar como tema."),
                QStringLiteral("pagina-citas-colores")),
        seccion(QStringLiteral("Logo"), Icono::imagen,
                [this] {
                    QWidget* caja = cajaConLugar(lugarDeLogo_);
                    logo_ = reemplazarPieza(lugarDeLogo_, nullptr, logo());
                    return caja;
                }(),
                QStringLiteral("En PNG, mejor con fondo transparente y de 256 × 256 píxeles o más "
                               "(hasta 2 MB). Sale en la cabecera de la página. Si no subes uno, "
                               "sale la inicial del consultorio con tu color."),
                QStringLiteral("pagina-citas-logo-tarjeta")),
    };
    vista_ = new VistaPreviaDeLaPagina;
    auto* boton = new QPushButton(icono(Icono::guardar, AppTheme::of(this).onPrimary),
                                  QStringLiteral("Guardar cambios"));
    boton->setObjectName(QStringLiteral("pagina-citas-guardar"));
    boton->setProperty("variante", QStringLiteral("filled"));
    connect(boton, &QPushButton::clicked, this, [this] { guardar(); });
    guardar_ = boton;
    giroDeGuardar_ = giroEnBoton(boton, QSize(18, 4));
    disponer();
}

void PaginaCitasTab::disponer() {
    auto* lienzo = new QWidget;
    lienzo->setObjectName(QStringLiteral("pagina-citas-lienzo"));
    const int margen = estrecha_ ? 16 : 24;
    auto* fila = new QHBoxLayout(lienzo);
    fila->setContentsMargins(margen, 16, margen, 24);
    fila->setSpacing(24);
    auto* columna = new QVBoxLayout;
    columna->setSpacing(16);
    for (const QPointer<QWidget>& tarjeta : tarjetas_) {
        columna->addWidget(tarjeta);
    }
    auto* filaDelBoton = new QHBoxLayout;
    // A stretch that takes the room: the button's spinner layout would widen it otherwise.
    filaDelBoton->addStretch(1);
    auto* pie = new QWidget(lienzo);
    auto* columnaDeLaVista = new QVBoxLayout(pie);
    columnaDeLaVista->setContentsMargins(0, 0, 0, 0);
    columnaDeLaVista->setSpacing(10);
    if (estrecha_) {
        columna->addWidget(etiquetaDeCampo(QStringLiteral("Así se verá"), lienzo));
        columna->addWidget(vista_, 0, Qt::AlignHCenter);
        filaDelBoton->addWidget(guardar_);
        columna->addLayout(filaDelBoton);
        columna->addStretch();
        fila->addLayout(columna, 1);
        delete pie;
    } else {
        filaDelBoton->addWidget(guardar_);
        columna->addLayout(filaDelBoton);
        columna->addStretch();
        auto* columnaFija = new QWidget(lienzo);
        columnaFija->setMaximumWidth(kAnchoDeLaColumna);
        columnaFija->setLayout(columna);
        fila->addWidget(columnaFija, 1);
        QLabel* cabeza = notaPequena(QStringLiteral("ASÍ SE VERÁ"), pie);
        QFont negrita = cabeza->font();
        negrita.setWeight(QFont::DemiBold);
        negrita.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        cabeza->setFont(negrita);
        columnaDeLaVista->addWidget(cabeza);
        columnaDeLaVista->addWidget(vista_);
        QLabel* nota = notaPequena(QStringLiteral("Cambia mientras eliges las opciones."), pie);
        nota->setAlignment(Qt::AlignHCenter);
        nota->setFixedWidth(kAnchoDeLaVista);
        columnaDeLaVista->addWidget(nota);
        columnaDeLaVista->addStretch();
        pie->setFixedWidth(kAnchoDeLaVista);
        fila->addWidget(pie, 0, Qt::AlignTop);
        fila->addStretch(0);
    }
    QScrollArea* anterior = pagina_;
    auto* desplazable = new QScrollArea;
    desplazable->setObjectName(QStringLiteral("pagina-citas-pagina"));
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidgetResizable(true);
    desplazable->setWidget(lienzo);
    pagina_ = desplazable;
    // The pieces moved to the new canvas already; what is left of the old one goes with it.
    estado_ = reemplazarPieza(lugar_, anterior ? static_cast<QWidget*>(anterior) : estado_,
                              desplazable);
    refrescar();
}

void PaginaCitasTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (pagina_ && ResponsiveContext::isMobile(this) != estrecha_) {
        estrecha_ = !estrecha_;
        reglas_ = reemplazarPieza(lugarDeReglas_, reglas_, reglas());
        disponer();
    }
}

QWidget* PaginaCitasTab::seccion(const QString& titulo, Icono glifo, QWidget* contenido,
                                 const QString& ayuda, const QString& clave) {
    CuerpoDeTarjeta c = cuerpoDeTarjeta(titulo, glifo);
    c.columna->setSpacing(12);
    c.columna->addWidget(contenido);
    if (!ayuda.isEmpty()) {
        c.columna->addWidget(notaPequena(ayuda, c.dentro));
    }
    return c.tarjeta(clave, nullptr);
}

// The cards.

QWidget* PaginaCitasTab::laPagina() {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    auto* encendida = new SwitchRow(
        QStringLiteral("Página encendida"),
        QStringLiteral("Tus pacientes sacan su cita solos, a cualquier hora. Cada cita entra en "
                       "tu Agenda."),
        caja);
    encendida->setObjectName(QStringLiteral("pagina-citas-encendida"));
    encendida->setChecked(encendida_);
    connect(encendida, &SwitchRow::toggled, this, [this](bool si) { encendida_ = si; });
    encendidaFila_ = encendida;
    columna->addWidget(encendida);

    errorDeSubdominio_ = lineaDeError(caja);
    errorDeSubdominio_->setObjectName(QStringLiteral("pagina-citas-subdominio-error"));
    auto* nombre = campoConEtiqueta(QStringLiteral("Nombre de la página"), subdominio_,
                                    errorDeSubdominio_);
    auto* disponible = textoPlano(QString(), nombre);
    disponible->setObjectName(QStringLiteral("pagina-citas-disponible"));
    disponible->setWordWrap(true);
    disponible->hide();
    nombre->layout()->addWidget(disponible);
    disponibilidad_ = disponible;
    columna->addWidget(nombre);

    auto* cajaDeDireccion = new QWidget(caja);
    lugarDeDireccion_ = new QVBoxLayout(cajaDeDireccion);
    lugarDeDireccion_->setContentsMargins(0, 0, 0, 0);
    direccion_ = reemplazarPieza(lugarDeDireccion_, nullptr, direccion());
    columna->addWidget(cajaDeDireccion);

    errorDeWhatsapp_ = lineaDeError(caja);
    errorDeWhatsapp_->setObjectName(QStringLiteral("pagina-citas-whatsapp-error"));
    columna->addWidget(campoConEtiqueta(
        QStringLiteral("WhatsApp del consultorio"), whatsapp_, errorDeWhatsapp_,
        rotulo(QStringLiteral("El que está conectado a Velarix: ahí llega el mensaje con que el "
                              "paciente confirma."),
               nullptr, "apagado")));

    errorDeNombre_ = lineaDeError(caja);
    errorDeNombre_->setObjectName(QStringLiteral("pagina-citas-nombre-error"));
    nombrePropio_->setPlaceholderText(cargados_ ? cargados_->nombre : QString());
    columna->addWidget(
        campoConEtiqueta(QStringLiteral("Nombre que sale en la página"), nombrePropio_,
                         errorDeNombre_));
    columna->addWidget(
        campoConEtiqueta(QStringLiteral("Debajo del nombre (si quieres)"), lema_, nullptr));
    return caja;
}

QWidget* PaginaCitasTab::direccion() {
    auto* caja = new QWidget;
    caja->setObjectName(QStringLiteral("pagina-citas-direccion"));
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    if (!cargados_ || !cargados_->subdominio || !cargados_->direccion) {
        caja->setFixedHeight(0);
        return caja;
    }
    const QString direccion = *cargados_->direccion;
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    auto* texto = textoPlano(direccion, caja);
    texto->setObjectName(QStringLiteral("pagina-citas-direccion-texto"));
    texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fila->addWidget(texto, 1);
    auto* copiar = new QPushButton(QStringLiteral("Copiar"), caja);
    copiar->setObjectName(QStringLiteral("pagina-citas-copiar"));
    copiar->setProperty("variante", QStringLiteral("text"));
    copiar->setProperty("compacto", true);
    connect(copiar, &QPushButton::clicked, this, [this, direccion] {
        QGuiApplication::clipboard()->setText(direccion);
        showAppSnack(this, QStringLiteral("Dirección copiada."));
    });
    fila->addWidget(copiar);
    if (cargados_->encendida) {
        auto* abrir = new QPushButton(icono(Icono::abrirFuera, AppTheme::of(this).primary),
                                      QStringLiteral("Abrir"), caja);
        abrir->setObjectName(QStringLiteral("pagina-citas-abrir"));
        abrir->setProperty("variante", QStringLiteral("text"));
        abrir->setProperty("compacto", true);
        connect(abrir, &QPushButton::clicked, this, [this, direccion] {
            if (!servicios_.lanzador) {
                return;
            }
            const AbrirNavegador navegador(*servicios_.lanzador);
            if (const std::optional<QString> error = navegador.abrir(direccion)) {
                showAppSnack(this, *error, true);
            }
        });
        fila->addWidget(abrir);
    }
    columna->addLayout(fila);
    columna->addWidget(notaPequena(
        QStringLiteral("Ponla en tu Instagram, en Google Maps y en tu estado de WhatsApp."), caja));
    return caja;
}

QWidget* PaginaCitasTab::reservar() {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    columna->addWidget(rotulo(
        QStringLiteral("Lo que no marques se agenda solo por WhatsApp o en recepción."), caja));
    const std::vector<ServicioDeLaPagina> servicios =
        cargados_ ? cargados_->servicios : std::vector<ServicioDeLaPagina>();
    if (servicios.empty()) {
        QLabel* vacio = rotulo(QStringLiteral("Todavía no hay servicios. Agrégalos en la ficha de "
                                              "cada profesional (Horarios)."),
                               caja, "apagado");
        vacio->setObjectName(QStringLiteral("pagina-citas-sin-servicios"));
        columna->addWidget(vacio);
    }
    for (const ServicioDeLaPagina& servicio : servicios) {
        const QString id = servicio.id;
        auto entrada = std::find_if(enPagina_.begin(), enPagina_.end(),
                                    [&](const auto& par) { return par.first == id; });
        auto* fila = new QWidget(caja);
        fila->setObjectName(QStringLiteral("pagina-servicio-") + id);
        auto* filaH = new QHBoxLayout(fila);
        filaH->setContentsMargins(0, 2, 0, 2);
        filaH->setSpacing(10);
        auto* marca = new QCheckBox(fila);
        marca->setObjectName(QStringLiteral("pagina-servicio-marca"));
        marca->setAccessibleName(servicio.nombre);
        marca->setChecked(entrada != enPagina_.end() ? entrada->second : servicio.enPagina);
        connect(marca, &QCheckBox::toggled, this, [this, id](bool si) {
            auto it = std::find_if(enPagina_.begin(), enPagina_.end(),
                                   [&](const auto& par) { return par.first == id; });
            if (it != enPagina_.end()) {
                it->second = si;
            } else {
                enPagina_.emplace_back(id, si);
            }
        });
        filaH->addWidget(marca, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        textos->addWidget(rotulo(servicio.nombre, fila));
        QLabel* sub = rotulo(subtituloDeServicio(servicio), fila, "apagado");
        sub->setObjectName(QStringLiteral("pagina-servicio-subtitulo"));
        textos->addWidget(sub);
        filaH->addLayout(textos, 1);
        columna->addWidget(fila);
    }
    return caja;
}

QWidget* PaginaCitasTab::reglas() {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    auto* desplegables = new FilaQueSeParte(caja, 16);
    for (int regla = 0; regla < 3; ++regla) {
        QWidget* d = desplegable(regla);
        if (estrecha_) {
            columna->addWidget(d);
        } else {
            desplegables->agregar(d);
        }
    }
    if (estrecha_) {
        delete desplegables;
    } else {
        columna->addWidget(desplegables);
    }
    columna->addWidget(etiquetaDeCampo(QStringLiteral("Pedir el motivo de la consulta"), caja));
    auto* motivo = new SegmentedButton(
        {{QStringLiteral("no"), QStringLiteral("No"), QStringLiteral("pagina-motivo-no")},
         {QStringLiteral("opcional"), QStringLiteral("Si quiere"),
          QStringLiteral("pagina-motivo-opcional")},
         {QStringLiteral("siempre"), QStringLiteral("Sí, siempre"),
          QStringLiteral("pagina-motivo-siempre")}},
        false, caja);
    motivo->setObjectName(QStringLiteral("pagina-citas-motivo"));
    motivo->setSeleccion(motivo_);
    connect(motivo, &SegmentedButton::cambiado, this,
            [this](int, const QString& valor) { motivo_ = valor; });
    auto* filaDelMotivo = new QHBoxLayout;
    filaDelMotivo->addWidget(motivo);
    filaDelMotivo->addStretch();
    columna->addLayout(filaDelMotivo);
    return caja;
}

QWidget* PaginaCitasTab::desplegable(int regla) {
    const ReglaDeLaPagina& r = reglasDeLaPagina()[std::size_t(regla)];
    const qint64 actual = regla == 0 ? anticipacion_ : regla == 1 ? diasAdelante_ : cancelarHoras_;
    auto* combo = new Desplegable;
    combo->setObjectName(QString::fromUtf8(r.etiqueta) + u'-' + QString::number(actual));
    combo->setAccessibleName(QString::fromUtf8(r.etiqueta));
    const bool entreLasElecciones = std::any_of(r.elecciones.begin(), r.elecciones.end(),
                                                [&](const auto& e) { return e.valor == actual; });
    if (!entreLasElecciones) {
        combo->addItem(textoDeRegla(regla, actual), actual);
    }
    for (const EleccionDeRegla& e : r.elecciones) {
        combo->addItem(QString::fromUtf8(e.texto), e.valor);
    }
    combo->setCurrentIndex(combo->findData(actual));
    connect(combo, &QComboBox::activated, this, [this, combo, regla](int indice) {
        ponerPreferencia(regla, combo->itemData(indice).toLongLong());
    });
    if (!estrecha_) {
        combo->setFixedWidth(kAnchoDeLaVista);
    }
    return campoConEtiqueta(QString::fromUtf8(r.etiqueta), combo, nullptr);
}

void PaginaCitasTab::ponerPreferencia(int regla, qint64 valor) {
    (regla == 0 ? anticipacion_ : regla == 1 ? diasAdelante_ : cancelarHoras_) = valor;
    // The list drops a value of the server's that is no choice once another is chosen.
    reglas_ = reemplazarPieza(lugarDeReglas_, reglas_, reglas());
}

QWidget* PaginaCitasTab::seccionDiseno() {
    return cajaConLugar(lugarDeDisenos_);
}

QWidget* PaginaCitasTab::seccionColores() {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    lugarDeTemas_ = new QVBoxLayout;
    lugarDeTemas_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugarDeTemas_);
    auto* comoTema = new QPushButton(icono(Icono::marcador, AppTheme::of(this).primary),
                                     QStringLiteral("Guardar estos colores como tema"), caja);
    comoTema->setObjectName(QStringLiteral("pagina-tema-guardar"));
    comoTema->setProperty("variante", QStringLiteral("text"));
    connect(comoTema, &QPushButton::clicked, this, [this] { guardarComoTema(); });
    auto* filaDelBoton = new QHBoxLayout;
    filaDelBoton->addWidget(comoTema);
    filaDelBoton->addStretch();
    columna->addLayout(filaDelBoton);
    for (std::size_t i = 0; i < colores_.size(); ++i) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(12);
        auto* muestra = new MuestraDeColorDePagina(colores_[i], caja);
        const QString clave = QString::fromLatin1(clavesDeColor()[i].first);
        muestra->setObjectName(QStringLiteral("pagina-muestra-") + clave);
        ponerAyuda(muestra, QStringLiteral("Elegir en la paleta"));
        muestra->setAccessibleName(QStringLiteral("Elegir en la paleta"));
        connect(muestra, &QAbstractButton::clicked, this, [this, i] { elegirColor(int(i)); });
        muestras_[i] = muestra;
        fila->addWidget(muestra);
        fila->addWidget(rotulo(QString::fromUtf8(clavesDeColor()[i].second), caja), 1);
        fila->addWidget(colores_[i]);
        colores_[i]->show();
        columna->addLayout(fila);
    }
    return caja;
}

QWidget* PaginaCitasTab::temasEnChips() {
    auto* fila = new FilaQueSeParte(nullptr, 8);
    fila->setObjectName(QStringLiteral("pagina-temas"));
    const ColoresPagina delDisenoActual = delDiseno(cargados_, diseno_);
    QPushButton* propios = chipDeTema(QStringLiteral("Los del diseño"), delDisenoActual.principal,
                                      QStringLiteral("pagina-tema-diseno"), fila);
    propios->setCheckable(true);
    propios->setChecked(!propios_);
    connect(propios, &QPushButton::clicked, this, [this] {
        propios_ = false;
        ponerColores(delDiseno(cargados_, diseno_));
        refrescar();
    });
    fila->agregar(propios);
    for (const TemaDeLaPagina& tema : temasIncluidos()) {
        QPushButton* chip = chipDeTema(tema.nombre, tema.colores.principal,
                                       QStringLiteral("pagina-tema-") + tema.nombre, fila);
        const ColoresPagina colores = tema.colores;
        connect(chip, &QPushButton::clicked, this, [this, colores] { ponerTema(colores); });
        fila->agregar(chip);
    }
    for (std::size_t i = 0; i < temas_.size(); ++i) {
        const TemaDeLaPagina tema = temas_[i];
        auto* pieza = new QWidget(fila);
        pieza->setObjectName(QStringLiteral("pagina-tema-propio-") + QString::number(i));
        auto* dentro = new QHBoxLayout(pieza);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->setSpacing(0);
        QPushButton* chip = chipDeTema(tema.nombre, tema.colores.principal,
                                       QStringLiteral("pagina-tema-propio"), pieza);
        connect(chip, &QPushButton::clicked, this,
                [this, colores = tema.colores] { ponerTema(colores); });
        dentro->addWidget(chip);
        QToolButton* quitar = botonDeIcono(Icono::cerrar, QStringLiteral("Quitar este tema"),
                                           QStringLiteral("pagina-tema-quitar"), pieza);
        quitar->setIconSize(QSize(16, 16));
        connect(quitar, &QToolButton::clicked, this, [this, nombre = tema.nombre] {
            std::vector<TemaDeLaPagina> lista;
            std::copy_if(temas_.begin(), temas_.end(), std::back_inserter(lista),
                         [&](const TemaDeLaPagina& t) { return t.nombre != nombre; });
            guardarTemas(std::move(lista),
                         QStringLiteral("Tema «") + nombre + QStringLiteral("» quitado."));
        });
        dentro->addWidget(quitar);
        fila->agregar(pieza);
    }
    return fila;
}

QWidget* PaginaCitasTab::logo() {
    auto* caja = new QWidget;
    auto* fila = new QHBoxLayout(caja);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(14);
    const bool conLogo = cargados_ && cargados_->logo;
    auto* marco = new QLabel(caja);
    marco->setObjectName(QStringLiteral("pagina-citas-logo"));
    marco->setFixedSize(72, 72);
    marco->setAlignment(Qt::AlignCenter);
    const AppTheme& tema = AppTheme::of(this);
    QPixmap lienzo(144, 144);
    lienzo.setDevicePixelRatio(2);
    lienzo.fill(Qt::transparent);
    {
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF caja72(0.5, 0.5, 71, 71);
        p.setPen(QPen(tema.line, 1));
        p.setBrush(tema.surface);
        p.drawRoundedRect(caja72, 12, 12);
        if (!imagenDelLogo_.isNull()) {
            const QSize medida =
                imagenDelLogo_.size().scaled(QSize(60, 60), Qt::KeepAspectRatio);
            const QRectF donde((72 - medida.width()) / 2.0, (72 - medida.height()) / 2.0,
                               medida.width(), medida.height());
            p.drawImage(donde, imagenDelLogo_);
        } else {
            pintarIcono(p, Icono::imagen, QRectF(22, 22, 28, 28), tema.onSurfaceVariant);
        }
    }
    marco->setPixmap(lienzo);
    fila->addWidget(marco);
    auto* subir = new QPushButton(icono(Icono::nubeSubida, tema.primary),
                                  conLogo ? QStringLiteral("Cambiar")
                                          : QStringLiteral("Subir logo (PNG)"),
                                  caja);
    subir->setObjectName(QStringLiteral("pagina-citas-subir-logo"));
    subir->setProperty("variante", QStringLiteral("outlined"));
    subir->setEnabled(!subiendo_);
    QProgressBar* giro = giroEnBoton(subir, QSize(16, 4));
    giro->setVisible(subiendo_);
    if (subiendo_) {
        subir->setIcon(QIcon());
    }
    connect(subir, &QPushButton::clicked, this, [this] { subirLogo(); });
    fila->addWidget(subir);
    if (conLogo) {
        auto* quitar = new QPushButton(QStringLiteral("Quitar"), caja);
        quitar->setObjectName(QStringLiteral("pagina-citas-quitar-logo"));
        quitar->setProperty("variante", QStringLiteral("text"));
        connect(quitar, &QPushButton::clicked, this, [this] { quitarLogo(); });
        fila->addWidget(quitar);
    }
    fila->addStretch(1);
    return caja;
}

// What follows every change.

void PaginaCitasTab::refrescar() {
    if (!encendidaFila_) {
        return;
    }
    // Field errors and the availability line.
    mostrarError(errorDeSubdominio_, subdominio_, erroresDeCampo_.value(u"subdominio"));
    mostrarError(errorDeWhatsapp_, whatsapp_, erroresDeCampo_.value(u"whatsapp"));
    mostrarError(errorDeNombre_, nombrePropio_, erroresDeCampo_.value(u"nombre"));
    if (disponibilidad_) {
        const bool mostrar = revisado_ && !erroresDeCampo_.contains(u"subdominio");
        disponibilidad_->setVisible(mostrar);
        if (mostrar) {
            const auto& [nombre, r] = *revisado_;
            disponibilidad_->setProperty("rol", r.disponible ? QStringLiteral("libre")
                                                             : QStringLiteral("error"));
            disponibilidad_->setText(
                r.disponible ? QStringLiteral("✓ ") + nombre + u'.' + dominioDeLasPaginas() +
                                   QStringLiteral(" está libre")
                             : r.motivo.value_or(QStringLiteral("Ese nombre no está libre.")));
            disponibilidad_->style()->unpolish(disponibilidad_);
            disponibilidad_->style()->polish(disponibilidad_);
        }
    }
    // The designs, the theme chips and the swatches.
    {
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
        disenos_ = reemplazarPieza(lugarDeDisenos_, disenos_, disenos);
    }
    chipsDeTemas_ = reemplazarPieza(lugarDeTemas_, chipsDeTemas_, temasEnChips());
    for (const QPointer<QWidget>& muestra : muestras_) {
        if (muestra) {
            muestra->update();
        }
    }
    // The save button.
    if (guardar_) {
        habilitarConSuFoco(guardar_, !guardando_);
        giroDeGuardar_->setVisible(guardando_);
        guardar_->setIcon(guardando_ ? QIcon()
                                     : icono(Icono::guardar, AppTheme::of(this).onPrimary));
    }
    ponerVista();
}

void PaginaCitasTab::ponerVista() {
    if (vista_) {
        EntradaDeLaVistaPrevia entrada;
        entrada.diseno = diseno_;
        entrada.colores = coloresEscritos().value_or(delDiseno(cargados_, diseno_));
        const QString propio = nombrePropio_->text().trimmed();
        entrada.nombre = !propio.isEmpty() ? propio : cargados_ ? cargados_->nombre : QString();
        entrada.lema = lema_->text().trimmed();
        entrada.conLogo = direccionDelLogo().has_value();
        entrada.logo = entrada.conLogo ? imagenDelLogo_ : QImage();
        vista_->poner(std::move(entrada));
    }
}

void PaginaCitasTab::elegirDiseno(const QString& diseno) {
    diseno_ = diseno;
    if (!propios_) {
        ponerColores(delDiseno(cargados_, diseno_));
    }
    refrescar();
}

void PaginaCitasTab::ponerTema(const ColoresPagina& colores) {
    propios_ = true;
    ponerColores(colores);
    refrescar();
}

// The name check.

void PaginaCitasTab::alEscribirNombre() {
    revision_.cancel();
    revisado_.reset();
    refrescar();
    const QString nombre = subdominio_->text().trimmed().toLower();
    if (nombre.isEmpty() || (cargados_ && cargados_->subdominio == nombre)) {
        return;
    }
    revision_ = servicios_.reloj.singleShot(std::chrono::milliseconds(450), this,
                                            [this, nombre] { revisar(nombre); });
}

QCoro::Task<void> PaginaCitasTab::revisar(QString nombre) {
    const QPointer<PaginaCitasTab> vivo(this);
    try {
        const NombreRevisado r = co_await fuente_.revisarNombre(nombre);
        if (!vivo || subdominio_->text().trimmed().toLower() != nombre) {
            co_return;
        }
        revisado_ = std::pair{nombre, r};
        refrescar();
    } catch (const ApiException&) {
        // No line for a check that failed.
    }
}

// Saving.

Json PaginaCitasTab::cuerpo(const std::optional<ColoresPagina>& escritos) const {
    Json c = Json::object();
    c["subdominio"] = textoONuloDeLaPagina(subdominio_->text().trimmed().toLower());
    c["nombre"] = textoONuloDeLaPagina(nombrePropio_->text().trimmed());
    c["lema"] = textoONuloDeLaPagina(lema_->text().trimmed());
    c["whatsapp"] = textoONuloDeLaPagina(whatsapp_->text().trimmed());
    c["diseno"] = diseno_.toStdString();
    c["colores"] = propios_ && escritos ? escritos->toJson() : Json(nullptr);
    c["anticipacionMin"] = anticipacion_;
    c["diasAdelante"] = diasAdelante_;
    c["cancelarHoras"] = cancelarHoras_;
    c["motivo"] = motivo_.toStdString();
    c["primeroDisponible"] = primeroDisponible_;
    c["mostrarPrecios"] = mostrarPrecios_;
    Json servicios = Json::array();
    for (const auto& [id, enPagina] : enPagina_) {
        servicios.push_back({{"id", id.toStdString()}, {"enPagina", enPagina}});
    }
    c["servicios"] = std::move(servicios);
    c["encendida"] = encendida_;
    return c;
}

QCoro::Task<void> PaginaCitasTab::guardar() {
    const QPointer<PaginaCitasTab> vivo(this);
    const std::optional<ColoresPagina> escritos = coloresEscritos();
    if (propios_ && !escritos) {
        showAppSnack(this, kRevisaLosColores, true);
        co_return;
    }
    guardando_ = true;
    erroresDeCampo_ = FieldErrors();
    refrescar();
    Json body = cuerpo(escritos);
    std::optional<QString> error;
    FieldErrors errores;
    try {
        const AjustesPaginaCitas ajustes = co_await fuente_.guardar(std::move(body));
        if (!vivo) {
            co_return;
        }
        poner(ajustes);
        showAppSnack(this, ajustes.encendida ? QStringLiteral("Guardado. Tu página está encendida.")
                                             : QStringLiteral("Guardado."));
    } catch (const ApiException& e) {
        error = e.message();
        errores = e.errors();
    } catch (const ErrorDeFormato&) {
        error = kNoSeLeyeronLosAjustes;
    }
    if (!vivo) {
        co_return;
    }
    if (error) {
        erroresDeCampo_ = errores;
        showAppSnack(this, *error, true);
    }
    guardando_ = false;
    refrescar();
}

QCoro::Task<void> PaginaCitasTab::subirLogo() {
    const QPointer<PaginaCitasTab> vivo(this);
    if (!servicios_.selector) {
        co_return;
    }
    const ElegirArchivo elegir(*servicios_.selector);
    const QStringList extensiones{QStringLiteral("png")};
    std::optional<ArchivoElegido> archivo;
    try {
        const std::optional<ArchivoElegido> elegido = co_await elegir.pedir(extensiones);
        archivo = elegido;
    } catch (const ErrorDeArchivo& e) {
        if (vivo) {
            showAppSnack(this, QString::fromUtf8(e.what()), true);
        }
        co_return;
    }
    if (!vivo || !archivo) {
        co_return;
    }
    subiendo_ = true;
    logo_ = reemplazarPieza(lugarDeLogo_, logo_, logo());
    std::optional<QString> error;
    try {
        QByteArray bytes = archivo->bytes;
        co_await fuente_.subirLogo(std::move(bytes));
        const AjustesPaginaCitas ajustes = co_await fuente_.ajustes();
        if (!vivo) {
            co_return;
        }
        ponerCargados(ajustes);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeFormato&) {
        error = kNoSeLeyeronLosAjustes;
    }
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
    }
    subiendo_ = false;
    logo_ = reemplazarPieza(lugarDeLogo_, logo_, logo());
}

QCoro::Task<void> PaginaCitasTab::quitarLogo() {
    const QPointer<PaginaCitasTab> vivo(this);
    std::optional<QString> error;
    try {
        co_await fuente_.quitarLogo();
        const AjustesPaginaCitas ajustes = co_await fuente_.ajustes();
        if (!vivo) {
            co_return;
        }
        ponerCargados(ajustes);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeFormato&) {
        error = kNoSeLeyeronLosAjustes;
    }
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

// Colours and themes.

QCoro::Task<void> PaginaCitasTab::elegirColor(int indice) {
    const QPointer<PaginaCitasTab> vivo(this);
    const QString etiqueta = QString::fromUtf8(clavesDeColor()[std::size_t(indice)].second);
    const QString titulo = etiqueta.left(etiqueta.indexOf(QStringLiteral(" (")));
    const QString inicial = colores_[std::size_t(indice)]->text();
    QWidget* sobre = this;
    const std::optional<QString> elegido = co_await ::elegirColor(sobre, inicial, titulo);
    if (!vivo || !elegido) {
        co_return;
    }
    colores_[std::size_t(indice)]->setText(*elegido);
    propios_ = true;
    refrescar();
}

QCoro::Task<void> PaginaCitasTab::guardarComoTema() {
    const QPointer<PaginaCitasTab> vivo(this);
    const std::optional<ColoresPagina> escritos = coloresEscritos();
    if (!escritos) {
        showAppSnack(this, kRevisaLosColores, true);
        co_return;
    }
    QWidget* sobre = this;
    const std::optional<QString> nombre = co_await NombreDelTema::pedir(sobre);
    if (!vivo || !nombre) {
        co_return;
    }
    const QString enMinusculas = nombre->toLower();
    const bool existe = std::any_of(temas_.begin(), temas_.end(), [&](const TemaDeLaPagina& t) {
        return t.nombre.toLower() == enMinusculas;
    });
    if (!existe && int(temas_.size()) >= kMaximoDeTemas) {
        showAppSnack(this, QStringLiteral("Como mucho 12 temas tuyos: quita alguno."), true);
        co_return;
    }
    std::vector<TemaDeLaPagina> lista;
    for (const TemaDeLaPagina& t : temas_) {
        lista.push_back(t.nombre.toLower() == enMinusculas ? TemaDeLaPagina{*escritos, *nombre} : t);
    }
    if (!existe) {
        lista.push_back({*escritos, *nombre});
    }
    const QString mensaje = QStringLiteral("Tema «") + *nombre +
                            (existe ? QStringLiteral("» actualizado.") : QStringLiteral("» guardado."));
    co_await guardarTemas(std::move(lista), mensaje);
}

QCoro::Task<void> PaginaCitasTab::guardarTemas(std::vector<TemaDeLaPagina> lista,
                                               QString mensaje) {
    const QPointer<PaginaCitasTab> vivo(this);
    Json temas = Json::array();
    for (const TemaDeLaPagina& t : lista) {
        Json tema = Json::object();
        tema["nombre"] = t.nombre.toStdString();
        tema["colores"] = t.colores.toJson();
        temas.push_back(std::move(tema));
    }
    Json body = {{"temas", std::move(temas)}};
    std::optional<QString> error;
    try {
        const AjustesPaginaCitas ajustes = co_await fuente_.guardar(std::move(body));
        if (!vivo) {
            co_return;
        }
        temas_ = ajustes.temas;
        ponerCargados(ajustes);
        showAppSnack(this, mensaje);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeFormato&) {
        error = kNoSeLeyeronLosAjustes;
    }
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}
