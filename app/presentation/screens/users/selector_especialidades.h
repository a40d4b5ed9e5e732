#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class EspecialidadesProvider;
class QLabel;
class QLineEdit;
class QVBoxLayout;
struct EspecialidadDelCatalogo;

// The specialities one person attends, as chips inside a form: the business's active ones,
// then the chosen names the business does not offer, then the basic catalogue rows that none
// of those covers, with a search over the whole catalogue ("Más especialidades") and a field
// for a new name ("Otra"). A name that is only another spelling of a known one marks the
// known one instead, with a notice. Choosing writes nothing: each change hands the whole new
// list to `alCambiar` and the selector shows that list from then on; the caller saves it with
// its form. It draws itself again when the holder notifies, and shows no loading or error of
// its own.
class SelectorEspecialidades : public QWidget {
    Q_OBJECT
public:
    SelectorEspecialidades(EspecialidadesProvider& especialidades, QStringList elegidas,
                           std::function<void(const QStringList&)> alCambiar, bool esMiCuenta,
                           QWidget* parent = nullptr);

    const QStringList& elegidas() const { return elegidas_; }

    // The comparison key of two spellings: trimmed, lower case, the vowels' accents folded;
    // "ñ", punctuation and inner spaces stay.
    static QString clave(const QString& nombre);
    // The first of `conocidas` that names the same catalogue row as `nombre`, or none.
    static std::optional<QString> gemela(const QString& nombre, const QStringList& conocidas);

private:
    QStringList conocidas() const;
    bool puesta(const QString& nombre) const;
    void proponer(QStringList nueva);
    void marcar(const QString& nombre);
    void alternar(const QString& nombre);
    void abrirOtra();
    void anadirNueva();
    QCoro::Task<void> masEspecialidades();
    void ponerAviso(std::optional<QString> aviso);
    void pintar();

    bool eventFilter(QObject* vigilado, QEvent* evento) override;

    EspecialidadesProvider& especialidades_;
    QStringList elegidas_;
    std::function<void(const QStringList&)> alCambiar_;
    bool esMiCuenta_;
    bool escribiendo_ = false;
    std::optional<QString> aviso_;
    QVBoxLayout* lugarDeChips_ = nullptr;
    QWidget* chips_ = nullptr;
    QLabel* avisoEtiqueta_ = nullptr;
    QWidget* filaNueva_ = nullptr;
    QLineEdit* nueva_ = nullptr;
    QLabel* explicacion_ = nullptr;
};

// The whole catalogue for the dialog "Más especialidades": sorted by the normal form of the
// names and, with a search, only the rows whose name or one of whose synonyms holds it in
// normal form.
std::vector<const EspecialidadDelCatalogo*> filasDelCatalogo(const QString& busqueda);

// The dialog "Más especialidades" over `sobre`: the row picked, or none for "Cerrar" or a
// dismissal.
QCoro::Task<const EspecialidadDelCatalogo*> elegirDelCatalogo(QWidget* sobre);
