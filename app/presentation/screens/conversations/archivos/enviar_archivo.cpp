/*
 * Lets the user pick a file and send it into a chat with an optional text. The attachment sheet
 * yields the key of a kind, the key decides which extensions the file picker is asked for, and the
 * picked bytes and name go to a confirmation sheet that ends in the provider's send. A file's type
 * comes only from the extension in its name, looked up in one table that also decides what may be
 * sent. The steps are coroutines that can outlive the screen they started from, so each holds it
 * in a QPointer and checks it after a wait before using it again. The references they receive must
 * stay valid until the task ends.
 */
#include "presentation/screens/conversations/archivos/enviar_archivo.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/screens/conversations/archivos/archivo_en_chat.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace {

// Counted in QString units (UTF-16), so an emoji outside the basic plane takes two. The counter's
// starting text "0/1000" in confirmarYEnviar repeats this number and has to change with it.
constexpr int kLargoDelTexto = 1000;
// The sheet's maximum width in pixels. The preview and the file row subtract their own margins
// from it: 420 - 64 = 356 for a photo, 420 - 48 - 44 = 328 for a name.
constexpr int kAnchoDelAdjunto = 420;
constexpr int kAltoDeLaVista = 280;

struct TipoPorExtension {
    const char* extension;
    const char* mime;
};

// Both the list of what may be sent and the source of the MIME type sent with it. Extensions must
// be in lower case, because mimePorNombre lowers the name's extension before comparing. The count
// has to follow the rows: a larger one compiles and leaves entries with null pointers at the end,
// which the loops would still visit.
constexpr std::array<TipoPorExtension, 15> kTipos{{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"webp", "image/webp"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"m4a", "audio/mp4"},
    {"aac", "audio/aac"},
    {"mp4", "video/mp4"},
    {"pdf", "application/pdf"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"txt", "text/plain"},
}};

struct OpcionDeAdjunto {
    const char* clave;
    const char* etiqueta;
    Icono glifo;
    QColor color;
};

// Turns a key from opcionesDeAdjuntos into its label, glyph and colour. A key that matches none of
// the three tests is drawn as a document, so a new key needs its own branch here.
OpcionDeAdjunto opcionDe(const QString& clave) {
    if (clave == u"camara") {
        return {"camara", "Cámara", Icono::camara, QColor(0xE1, 0x30, 0x6C)};
    }
    if (clave == u"galeria") {
        return {"galeria", "Galería", Icono::imagen, QColor(0x7C, 0x3A, 0xED)};
    }
    if (clave == u"audio") {
        return {"audio", "Audio", Icono::ondaDeSonido, QColor(0xF5, 0x9E, 0x0B)};
    }
    return {"documento", "Documento", Icono::archivo, QColor(0x25, 0x63, 0xEB)};
}

// The glyph in a coloured circle.
QIcon iconoEnCirculo(Icono glifo, const QColor& color) {
    // The pixmap is 104 x 104 real pixels with a ratio of 2, so it stays sharp on dense screens
    // while the painter works in 52 logical units. The glyph is centred: 14 + 24 + 14 = 52.
    constexpr int lado = 52;
    QPixmap lienzo(lado * 2, lado * 2);
    lienzo.setDevicePixelRatio(2);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, lado, lado));
    pintarIcono(p, glifo, QRectF(14, 14, 24, 24), Qt::white);
    p.end();
    return QIcon(lienzo);
}

// An image decoded from the bytes, whole and at most 280 high, with rounded corners.
QPixmap vistaPrevia(const QByteArray& bytes) {
    // The format is recognised from the bytes, not from the name. Bytes that do not decode give an
    // empty pixmap, and the confirmation sheet still opens, just without a picture.
    const QImage foto = QImage::fromData(bytes);
    if (foto.isNull()) {
        return {};
    }
    // Fits the photo in a box of 356 x 280. A 4000 x 3000 photo becomes 356 x 267, limited by the
    // width; a 1000 x 2000 one becomes 140 x 280, limited by the height.
    const QSize cabe = foto.size().scaled(QSize(kAnchoDelAdjunto - 64, kAltoDeLaVista),
                                          Qt::KeepAspectRatio);
    // scaled() also enlarges: a 100 x 50 image would come out as 356 x 178. An image that already
    // fits therefore keeps its own size.
    const QSize tamano = foto.width() <= cabe.width() && foto.height() <= cabe.height()
                             ? foto.size()
                             : cabe;
    QPixmap lienzo(tamano);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath borde;
    borde.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(tamano)), 10, 10);
    p.setClipPath(borde);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(tamano)), foto);
    return lienzo;
}

// Breaks at a character, not at a word, since file names often have no spaces. The first line is
// the longest beginning that fits, found by dropping one character at a time, and the rest is
// elided on the right. With room for ten equal-width characters, "informe_final_2024.pdf" gives
// "informe_fi" and "nal_2024.…". At least one character stays on the first line, however narrow
// the width.
QString nombreEnDosLineas(const QString& nombre, const QFontMetrics& medidas, int ancho) {
    if (medidas.horizontalAdvance(nombre) <= ancho) {
        return nombre;
    }
    int corte = nombre.size();
    while (corte > 1 && medidas.horizontalAdvance(nombre.left(corte)) > ancho) {
        --corte;
    }
    return nombre.left(corte) + u'\n' +
           medidas.elidedText(nombre.mid(corte), Qt::ElideRight, ancho);
}

// The row of a file that is not an image: its kind, name and size.
QWidget* fichaDelAdjunto(const QString& mime, const QString& nombre, qint64 tamano,
                         QWidget* parent) {
    auto* ficha = new QWidget(parent);
    ficha->setObjectName(QStringLiteral("adjunto-ficha"));
    auto* fila = new QHBoxLayout(ficha);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    // Images do not reach this row, because confirmarYEnviar shows them with vistaPrevia; PDF,
    // office and text files share the plain file glyph.
    const Icono glifo = mime.startsWith(u"audio/")   ? Icono::ondaDeSonido
                        : mime.startsWith(u"video/") ? Icono::pelicula
                                                     : Icono::archivo;
    auto* icono = new QLabel(ficha);
    // The leading "::" is needed: the local label of the same name hides the function.
    icono->setPixmap(::icono(glifo, AppTheme::of(parent).primary).pixmap(32, 32));
    fila->addWidget(icono, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    // Created empty because the name is cut to measure, and that must be done with the semi-bold
    // font it is drawn in. Measuring with the normal font would let the first line run too wide.
    auto* rotuloDelNombre = textoPlano(QString(), ficha);
    rotuloDelNombre->setObjectName(QStringLiteral("adjunto-nombre"));
    QFont negrita = rotuloDelNombre->font();
    negrita.setWeight(QFont::DemiBold);
    rotuloDelNombre->setFont(negrita);
    // 48 is the confirmation sheet's left and right margins (24 + 24) and 44 is the glyph plus the
    // row's spacing (32 + 12). Changing any of them means changing this width, 328.
    rotuloDelNombre->setText(
        nombreEnDosLineas(nombre, QFontMetrics(negrita), kAnchoDelAdjunto - 48 - 44));
    ponerAyuda(rotuloDelNombre, nombre);
    textos->addWidget(rotuloDelNombre);
    auto* peso = rotulo(tamanoLegible(tamano), ficha, "apagado");
    peso->setObjectName(QStringLiteral("adjunto-tamano"));
    textos->addWidget(peso);
    fila->addLayout(textos, 1);
    return ficha;
}

// Keeps a plain-text field to a number of characters, as typed or pasted.
void limitarTexto(QPlainTextEdit* campo, QLabel* contador, int limite) {
    // The excess is cut from the end, wherever the typing happened. Typing at position 10 of a
    // full text of 1000 makes 1001 characters with the cursor at 11; the last character is dropped
    // and the cursor stays at 11. The position is saved first because setPlainText sends the
    // cursor back to the start, and it is capped at the limit for a long paste.
    QObject::connect(campo, &QPlainTextEdit::textChanged, campo, [campo, contador, limite] {
        const QString texto = campo->toPlainText();
        if (texto.size() > limite) {
            QTextCursor cursor = campo->textCursor();
            const int posicion = std::min(cursor.position(), limite);
            // This emits textChanged again, so the handler runs a second time inside this call,
            // now within the limit, and that inner run updates the counter. Hence the return below
            // without touching it.
            campo->setPlainText(texto.left(limite));
            cursor = campo->textCursor();
            cursor.setPosition(posicion);
            campo->setTextCursor(cursor);
            return;
        }
        contador->setText(QString::number(texto.size()) + u'/' + QString::number(limite));
    });
}

// After a dialog of our own, whether the screen it was opened from is still there.
bool sigue(const QPointer<QWidget>& pantalla) {
    return !pantalla.isNull();
}

}  // namespace

// Only what follows the last dot counts, in any case: "Informe.PDF" gives "application/pdf",
// "copia.pdf.zip" gives nothing. A name without a dot, or ending in one, gives nothing either.
std::optional<QString> mimePorNombre(const QString& nombre) {
    const qsizetype punto = nombre.lastIndexOf(u'.');
    if (punto < 0) {
        return std::nullopt;
    }
    const QString extension = nombre.mid(punto + 1).toLower();
    for (const TipoPorExtension& tipo : kTipos) {
        if (extension == QLatin1String(tipo.extension)) {
            return QString::fromLatin1(tipo.mime);
        }
    }
    return std::nullopt;
}

// Nothing means the file may be sent; otherwise the text is shown to the user as it is. The type
// is tested before the size, so a huge file of an unknown type is told about its type. A file of
// exactly kMaximoParaMandar bytes passes, and the message's figure has to be kept in step with
// that constant.
std::optional<QString> motivoParaNoMandar(const QString& nombre, qint64 tamano) {
    if (!mimePorNombre(nombre)) {
        return QStringLiteral("Ese tipo de archivo no se puede mandar.");
    }
    if (tamano > kMaximoParaMandar) {
        return QStringLiteral("Pesa más de 25 MB: no se puede mandar por el chat.");
    }
    return std::nullopt;
}

// Built from kTipos, so the document picker and the check before sending cannot drift apart.
QStringList extensionesParaMandar() {
    QStringList todas;
    for (const TipoPorExtension& tipo : kTipos) {
        todas << QString::fromLatin1(tipo.extension);
    }
    return todas;
}

// Written by hand, not derived: it repeats the "audio/" rows of kTipos, so a new audio row has to
// be added here too.
QStringList extensionesDeAudio() {
    return {QStringLiteral("mp3"), QStringLiteral("ogg"), QStringLiteral("m4a"),
            QStringLiteral("aac")};
}

// Wider than kTipos: gif, heic, mov and webm can be asked for here, but motivoParaNoMandar turns
// them down with a message once picked.
QStringList extensionesDeGaleria() {
    return {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("heic"),
            QStringLiteral("mp4"),  QStringLiteral("mov"),  QStringLiteral("webm")};
}

// While this is false, opcionesDeAdjuntos leaves "camara" out and the sheet shows three buttons.
bool hayCamara() {
    return false;
}

// The order is the order of the buttons in the sheet. The keys also end the buttons' object names,
// as in "adjuntos-galeria".
QStringList opcionesDeAdjuntos(bool conCamara) {
    QStringList claves{QStringLiteral("documento")};
    if (conCamara) {
        claves << QStringLiteral("camara");
    }
    claves << QStringLiteral("galeria") << QStringLiteral("audio");
    return claves;
}

QCoro::Task<void> abrirAdjuntos(QWidget* contexto, ParaAdjuntar& para) {
    QPointer<QWidget> pantalla(contexto);
    const bool camara = hayCamara();
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(16, 16, 16, 20);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    // Shared between the buttons' handlers and this coroutine, so the choice can still be read
    // once the sheet has finished. It stays empty if the sheet is closed without a choice.
    auto elegida = std::make_shared<QString>();
    SheetOptions opciones;
    opciones.dragHandle = true;
    opciones.fitContent = true;
    opciones.maxWidth = 420;
    auto* hoja = new AppSheet(contexto, cuerpo, opciones);
    hoja->setObjectName(QStringLiteral("adjuntos"));
    for (const QString& clave : opcionesDeAdjuntos(camara)) {
        const OpcionDeAdjunto opcion = opcionDe(clave);
        auto* boton = new QToolButton(cuerpo);
        boton->setObjectName(QStringLiteral("adjuntos-") + clave);
        boton->setText(QString::fromUtf8(opcion.etiqueta));
        boton->setIcon(iconoEnCirculo(opcion.glifo, opcion.color));
        boton->setIconSize(QSize(52, 52));
        boton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        boton->setAutoRaise(true);
        boton->setMinimumWidth(80);
        // The key is stored before accept(), because accepting finishes the dialog and lets the
        // waiting coroutine read it.
        QObject::connect(boton, &QToolButton::clicked, hoja, [hoja, elegida, clave] {
            *elegida = clave;
            hoja->accept();
        });
        fila->addWidget(boton, 1);
    }
    columna->addLayout(fila);
    const int respuesta = co_await hoja->abrir();
    if (respuesta != QDialog::Accepted || elegida->isEmpty() || !sigue(pantalla)) {
        co_return;
    }
    if (*elegida == u"documento") {
        co_await desdeArchivos(pantalla, para, extensionesParaMandar());
    } else if (*elegida == u"galeria") {
        co_await desdeGaleria(pantalla, para);
    } else if (*elegida == u"audio") {
        co_await desdeArchivos(pantalla, para, extensionesDeAudio());
    }
}

// Ends in one of three ways: a read error is shown, a cancelled pick ends in silence, and a picked
// file goes on to confirmarYEnviar. The extensions are taken by value so that the coroutine owns
// them while the picker is open.
QCoro::Task<void> desdeArchivos(QWidget* contexto, ParaAdjuntar& para, QStringList extensiones) {
    QPointer<QWidget> pantalla(contexto);
    std::optional<ArchivoElegido> elegido;
    try {
        const ElegirArchivo elegir(para.selector);
        elegido = co_await elegir.pedir(extensiones);
    } catch (const ErrorDeArchivo& error) {
        // Logged before the screen is checked, so the failure leaves a trace even when nobody is
        // left to see the message.
        qCWarning(lcUi) << "file to send not read:" << error.mensaje();
        if (sigue(pantalla)) {
            showAppSnack(pantalla, error.mensaje(), true);
        }
        co_return;
    }
    if (!elegido || !sigue(pantalla)) {
        co_return;
    }
    co_await confirmarYEnviar(pantalla, para.conversaciones, elegido->bytes, elegido->nombre);
}

QCoro::Task<void> desdeGaleria(QWidget* contexto, ParaAdjuntar& para) {
    co_await desdeArchivos(contexto, para, extensionesDeGaleria());
}

// The file is checked here and not in the callers, so every route, including the gallery with its
// wider list, meets the same limits. The screen must exist at the call: it is used directly until
// the sheet opens, and through the QPointer after that.
QCoro::Task<void> confirmarYEnviar(QWidget* contexto, ConversationProvider& conversaciones,
                                   QByteArray bytes, QString nombre) {
    QPointer<QWidget> pantalla(contexto);
    if (const auto motivo = motivoParaNoMandar(nombre, bytes.size())) {
        showAppSnack(contexto, *motivo, true);
        co_return;
    }
    // The value is there: motivoParaNoMandar has already returned a reason for a name without a
    // known type.
    const QString mime = *mimePorNombre(nombre);
    const bool esFoto = mime.startsWith(u"image/");

    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(24, 24, 24, 20);
    columna->setSpacing(12);
    auto* titulo = rotulo(esFoto ? QStringLiteral("Mandar foto") : QStringLiteral("Mandar archivo"),
                          cuerpo);
    titulo->setObjectName(QStringLiteral("adjunto-titulo"));
    titulo->setFont(AppTheme::of(contexto).textStyle(TextStyle::titleLarge, titulo->font()));
    columna->addWidget(titulo);

    auto* dentro = new QWidget;
    auto* contenido = new QVBoxLayout(dentro);
    contenido->setContentsMargins(0, 0, 0, 0);
    contenido->setSpacing(12);
    if (esFoto) {
        auto* vista = new QLabel(dentro);
        vista->setObjectName(QStringLiteral("adjunto-vista"));
        vista->setAlignment(Qt::AlignCenter);
        vista->setPixmap(vistaPrevia(bytes));
        contenido->addWidget(vista);
    } else {
        contenido->addWidget(fichaDelAdjunto(mime, nombre, bytes.size(), dentro));
    }
    contenido->addWidget(rotulo(QStringLiteral("Texto (opcional)"), dentro));
    auto* campo = new QPlainTextEdit(dentro);
    campo->setObjectName(QStringLiteral("adjunto-texto"));
    campo->setPlaceholderText(QStringLiteral("Por ejemplo: «Aquí tiene su receta»"));
    campo->setTabChangesFocus(true);
    // The field grows from one to three lines, with 18 pixels for its frame and margins. With a
    // line spacing of 16 that is from 34 to 66 pixels.
    const int linea = campo->fontMetrics().lineSpacing();
    campo->setMinimumHeight(linea + 18);
    campo->setMaximumHeight(linea * 3 + 18);
    contenido->addWidget(campo);
    // Written out because limitarTexto updates the counter only when the text changes, not when
    // the sheet opens.
    auto* contador = rotulo(QStringLiteral("0/1000"), dentro, "apagado");
    contador->setObjectName(QStringLiteral("adjunto-contador"));
    contador->setAlignment(Qt::AlignRight);
    contenido->addWidget(contador);
    limitarTexto(campo, contador, kLargoDelTexto);
    auto* nota = new QWidget(dentro);
    auto* filaDeNota = new QHBoxLayout(nota);
    filaDeNota->setContentsMargins(0, 0, 0, 0);
    auto* iconoDeNota = new QLabel(nota);
    iconoDeNota->setPixmap(
        icono(Icono::borradoAutomatico, AppTheme::of(contexto).onSurfaceVariant).pixmap(16, 16));
    filaDeNota->addWidget(iconoDeNota, 0, Qt::AlignTop);
    filaDeNota->addWidget(
        rotulo(QStringLiteral("Se guarda en el chat un año y luego se borra solo."), nota,
               "apagado"),
        1);
    contenido->addWidget(nota);
    QScrollArea* desplazable = desplazableSinMarco(dentro, cuerpo);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Over the sheet's own surface, as tall as its content up to most of a small window.
    desplazable->viewport()->setAutoFillBackground(false);
    dentro->setAutoFillBackground(false);
    // Must come after everything has been added to the content, since it reads its size hint.
    // Content 300 high asks for 300; content 700 high asks for 520 and scrolls the rest.
    desplazable->setMinimumHeight(std::min(dentro->sizeHint().height(), 520));
    columna->addWidget(desplazable, 1);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), cuerpo);
    cancelar->setObjectName(QStringLiteral("adjunto-cancelar"));
    cancelar->setProperty("variante", QStringLiteral("text"));
    auto* mandar = new QPushButton(QStringLiteral("Mandar"), cuerpo);
    mandar->setObjectName(QStringLiteral("adjunto-mandar"));
    mandar->setProperty("variante", QStringLiteral("filled"));
    mandar->setIcon(icono(Icono::enviar, AppTheme::of(contexto).onPrimary));
    botones->addWidget(cancelar);
    botones->addWidget(mandar);
    columna->addLayout(botones);

    SheetOptions opciones;
    opciones.maxWidth = kAnchoDelAdjunto;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(contexto, cuerpo, opciones);
    hoja->setObjectName(QStringLiteral("adjunto-dialogo"));
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(mandar, &QPushButton::clicked, hoja, &QDialog::accept);
    // The text is read as the dialog finishes, before the sheet and its field go.
    auto texto = std::make_shared<QString>();
    // Runs on cancel too, where the text is simply not used. With the field as context, the
    // connection goes away if the field is destroyed first, so the handler cannot read a dead
    // field.
    QObject::connect(hoja, &QDialog::finished, campo,
                     [texto, campo] { *texto = campo->toPlainText(); });
    const int respuesta = co_await hoja->abrir();
    if (respuesta != QDialog::Accepted || !sigue(pantalla)) {
        co_return;
    }
    const QByteArray contenidoDelArchivo = bytes;
    const QString tipo = mime;
    const QString nombreDelArchivo = nombre;
    // Always holds a value: an untouched field is passed on as an empty string, not as an absent
    // text.
    const std::optional<QString> textoDelDialogo = *texto;
    const std::optional<QString> error = co_await conversaciones.enviarArchivo(
        contenidoDelArchivo, tipo, nombreDelArchivo, textoDelDialogo);
    // By now the send has finished, well or badly; leaving the screen meanwhile does not cancel it
    // here and only drops the message about the result.
    if (!sigue(pantalla)) {
        co_return;
    }
    if (error) {
        showAppSnack(pantalla, *error, true);
    } else {
        showAppSnack(pantalla, QStringLiteral("Enviado."));
    }
}
