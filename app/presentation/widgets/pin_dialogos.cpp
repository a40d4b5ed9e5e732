/*
 * Provides the six-digit PIN field and two coroutine dialogs built on it. cuerpo() lays out the
 * title and buttons, each dialog inserts its own fields between them, puts the whole in an
 * AppSheet and waits for it to close. The typed text travels in a shared optional: the accepting
 * handler fills it before it closes the sheet, and the coroutine reads it afterwards. Closing the
 * sheet in another way gives no value.
 */
#include "presentation/widgets/pin_dialogos.h"

#include "core/huella/pin_del_aparato.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kRelleno = 24;

QLabel* textoDe(const QString& texto, QWidget* parent) {
    auto* label = textoPlano(texto, parent);
    label->setWordWrap(true);
    return label;
}

// A dialog body: title, what goes between and "Cancelar" beside the filled button.
struct Cuerpo {
    QWidget* raiz;
    QVBoxLayout* columna;
    QPushButton* cancelar;
    QPushButton* confirmar;
};

// Leaves the title at index 0 of the column, then a stretch and the button row, so callers insert
// their content from index 1 on. The root has no parent here; the caller hands it to a sheet.
// `clave` names the confirm button.
Cuerpo cuerpo(const QString& titulo, const QString& etiqueta, const QString& clave) {
    auto* raiz = new QWidget;
    auto* columna = new QVBoxLayout(raiz);
    columna->setContentsMargins(kRelleno, kRelleno, kRelleno, kRelleno);
    columna->setSpacing(12);
    auto* cabeza = textoDe(titulo, raiz);
    cabeza->setFont(AppTheme::light().textStyle(TextStyle::titleLarge, cabeza->font()));
    columna->addWidget(cabeza);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), raiz);
    cancelar->setProperty("variante", QStringLiteral("text"));
    auto* confirmar = new QPushButton(etiqueta, raiz);
    confirmar->setProperty("variante", QStringLiteral("filled"));
    confirmar->setObjectName(clave);
    botones->addWidget(cancelar);
    botones->addWidget(confirmar);
    columna->addStretch();
    columna->addLayout(botones);
    return {raiz, columna, cancelar, confirmar};
}

}  // namespace

CampoDePin::CampoDePin(const QString& clave, const QString& etiqueta, bool autofocus,
                       std::function<void()> accion, QWidget* parent)
    : QWidget(parent),
      campo_(new QLineEdit(this)),
      error_(textoPlano(QString(), this)),
      accion_(std::move(accion)) {
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    auto* rotulo = textoPlano(etiqueta, this);
    rotulo->setAlignment(Qt::AlignHCenter);
    columna->addWidget(rotulo);

    campo_->setObjectName(clave);
    campo_->setProperty("rol", QStringLiteral("pin"));
    campo_->setAlignment(Qt::AlignHCenter);
    campo_->setEchoMode(QLineEdit::Password);
    campo_->setMaxLength(6);
    campo_->setInputMethodHints(Qt::ImhDigitsOnly);
    // The input hint above only suggests a keyboard; this validator is what keeps other characters
    // out. It also accepts fewer than six digits, so that the field can be typed into and emptied.
    campo_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), campo_));
    QFont letra = AppTheme::light().textStyle(TextStyle::headlineSmall, campo_->font());
    letra.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    campo_->setFont(letra);
    columna->addWidget(campo_);

    error_->setProperty("rol", QStringLiteral("error"));
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignHCenter);
    error_->setObjectName(clave + QStringLiteral("-error"));
    error_->hide();
    columna->addWidget(error_);

    // textEdited comes only from the user's edits, so limpiar() does not run the action. The
    // action is looked up when the signal arrives, which lets setAccion() replace it after
    // construction.
    connect(campo_, &QLineEdit::textEdited, this, [this](const QString& texto) {
        if (texto.size() == 6 && accion_) {
            accion_();
        }
    });
    // An empty or short field passes the validator, so Enter runs the action with it too: "123"
    // and Enter reaches the action with three digits. Checking the length is up to the action.
    connect(campo_, &QLineEdit::returnPressed, this, [this] {
        if (accion_) {
            accion_();
        }
    });
    if (autofocus) {
        campo_->setFocus();
    }
}

QString CampoDePin::texto() const {
    return campo_->text();
}

void CampoDePin::limpiar() {
    campo_->clear();
}

void CampoDePin::setError(const std::optional<QString>& error) {
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    campo_->setProperty("error", error.has_value());
    // A style sheet rule that depends on a property is not applied again when the property
    // changes; unpolishing and polishing makes the style look at "error" anew.
    campo_->style()->unpolish(campo_);
    campo_->style()->polish(campo_);
}

QString CampoDePin::error() const {
    return error_->isVisible() ? error_->text() : QString();
}

// The strings are taken by value because the coroutine outlives the call: a reference could dangle
// once it is suspended.
QCoro::Task<std::optional<QString>> pedirPin(QWidget* sobre, QString titulo, QString boton,
                                             std::optional<QString> error) {
    Cuerpo c = cuerpo(titulo, boton, QStringLiteral("pin-listo"));
    auto* pin = new CampoDePin(QStringLiteral("pin-entrar"), QStringLiteral("PIN"), true);
    pin->setError(error);
    c.columna->insertWidget(1, pin);
    SheetOptions opciones;
    // The body has kRelleno on both sides, so 240 stays for the content: 240 + 2 * 24 = 288.
    opciones.maxWidth = 240 + 2 * kRelleno;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(sobre, c.raiz, opciones);
    hoja->setObjectName(QStringLiteral("pin-una-vez"));
    // Shared because the handler is copied, once into the field's action and once into the
    // button's connection, and both copies must write to the optional read at the end.
    auto texto = std::make_shared<std::optional<QString>>();
    // The text is copied out before accept(), so nothing has to be read from the field once the
    // sheet has closed.
    auto listo = [hoja, pin, texto] {
        *texto = pin->texto();
        hoja->accept();
    };
    pin->setAccion(listo);
    QObject::connect(c.confirmar, &QPushButton::clicked, hoja, listo);
    QObject::connect(c.cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // A QCoro task starts running when called, so this opens the sheet and leaves room to move the
    // focus before the co_await below waits for the end. Awaiting it right here would set the
    // focus only after closing.
    QCoro::Task<int> abierta = hoja->abrir();
    // The sheet focuses its first child; the PIN field asks for the focus.
    pin->campo()->setFocus();
    const int resultado = co_await abierta;
    if (resultado != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *texto;
}

QCoro::Task<std::optional<QString>> pedirPinNuevo(QWidget* sobre,
                                                  std::optional<QString> explicacion) {
    Cuerpo c = cuerpo(QStringLiteral("Tu PIN de 6 cifras"), QStringLiteral("Guardar"),
                      QStringLiteral("pin-guardar"));
    auto* texto = textoDe(explicacion.value_or(QStringLiteral(
                              "Solo vale en este aparato. Que no sea fácil de adivinar (ni "
                              "123456, ni tu fecha de nacimiento).")),
                          c.raiz);
    auto* primero = new CampoDePin(QStringLiteral("pin-nuevo"), QStringLiteral("PIN"), true);
    auto* repite = new CampoDePin(QStringLiteral("pin-repite"), QStringLiteral("Repítelo"), false);
    // Indexes 1 to 3 keep the explanation and both fields in this order, below the title and above
    // the stretch.
    c.columna->insertWidget(1, texto);
    c.columna->insertWidget(2, primero);
    c.columna->insertWidget(3, repite);
    SheetOptions opciones;
    opciones.maxWidth = 260 + 2 * kRelleno;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(sobre, c.raiz, opciones);
    hoja->setObjectName(QStringLiteral("pin-nuevo-dialogo"));
    auto nuevo = std::make_shared<std::optional<QString>>();
    // The first field is checked before the two are compared, so "123" and "1234" are told about
    // the six digits, and "123456" with "123457" about the mismatch. Both messages appear under
    // the second field, and the sheet stays open for another try.
    auto guardar = [hoja, primero, repite, nuevo] {
        if (!PinDelAparato::valido(primero->texto())) {
            repite->setError(QStringLiteral("Son 6 cifras."));
        } else if (primero->texto() != repite->texto()) {
            repite->setError(QStringLiteral("No coinciden."));
        } else {
            *nuevo = primero->texto();
            hoja->accept();
        }
    };
    // Only the second field gets the action; with it on the first one, the sixth digit there would
    // try to save before the repeat is typed.
    repite->setAccion(guardar);
    QObject::connect(c.confirmar, &QPushButton::clicked, hoja, guardar);
    QObject::connect(c.cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QCoro::Task<int> abierta = hoja->abrir();
    primero->campo()->setFocus();
    const int resultado = co_await abierta;
    if (resultado != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *nuevo;
}
