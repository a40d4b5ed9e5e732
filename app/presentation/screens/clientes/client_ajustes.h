#pragma once

#include "domain/entities/cliente.h"
#include "presentation/widgets/opciones.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;
class ClientProvider;
class Desplegable;
class QLabel;
class QVBoxLayout;
class SegmentedButton;
enum class Icono;
class SelectorDePerfil;
class SupervisoresAdminRemoteDataSource;
class SwitchRow;
struct Supervisor;

// A setting of a client business that one control changes at once, without the sheet's
// "Guardar": the value on screen goes to the server through ClientProvider, and a refusal puts
// back the last value the server accepted in this sheet (the opening one until then), with its
// text as an error. Choosing the value on screen sends nothing; the control rests while its own
// change runs and while the sheet's record is being saved.
class SeccionDeAjuste : public QWidget {
    Q_OBJECT
public:
    const QString& valor() const { return valor_; }
    bool ocupada() const { return ocupada_; }

protected:
    using Cambio = std::function<QCoro::Task<std::optional<QString>>(QString)>;
    SeccionDeAjuste(ClientProvider& clientes, QString inicial, Cambio cambio, QWidget* parent);

    // The flow for a chosen value, after `confirmar` (none: nothing to ask) said yes.
    QCoro::Task<void> elegir(QString nuevo);
    // Shows `valor` in the control and its explanation.
    virtual void mostrar(const QString& valor) = 0;
    // What a change asks first; true to go on.
    virtual QCoro::Task<bool> confirmar(QString desde, QString hacia);
    // The message after an accepted change, empty for none.
    virtual QString alAceptar(const QString& valor) const = 0;
    virtual void habilitar(bool habilitado) = 0;
    void refrescarHabilitado();

    ClientProvider& clientes_;

private:
    QString valor_;
    QString aceptado_;
    Cambio cambio_;
    bool ocupada_ = false;
};

// "Tipo de negocio": the business profile over the profile chooser, with what it means.
class SeccionPerfil final : public SeccionDeAjuste {
    Q_OBJECT
public:
    SeccionPerfil(ClientProvider& clientes, const Client& cliente, QWidget* parent = nullptr);
    static QString explicacion(const QString& perfil);

protected:
    void mostrar(const QString& valor) override;
    QString alAceptar(const QString& valor) const override;
    void habilitar(bool habilitado) override;

private:
    SelectorDePerfil* selector_;
    QLabel* nota_;
};

// A setting chosen with joined segments, with the explanation of the value on screen under
// them.
class SeccionSegmentada : public SeccionDeAjuste {
    Q_OBJECT
public:
    struct Forma {
        QString clave;
        QList<Opcion> segmentos;
        QList<Icono> glifos;
        std::function<QString(const QString&)> explicacion;
        std::function<QString(const QString&)> mensaje;
    };
    SeccionSegmentada(ClientProvider& clientes, QString inicial, Cambio cambio, Forma forma,
                      QWidget* parent = nullptr);

    SegmentedButton* segmentos() const { return segmentos_; }

protected:
    void mostrar(const QString& valor) override;
    QString alAceptar(const QString& valor) const override { return forma_.mensaje(valor); }
    void habilitar(bool habilitado) override;

private:
    Forma forma_;
    SegmentedButton* segmentos_;
    QLabel* nota_;
};

// "Tamaño": which price list the business pays, and its professionals without an account.
SeccionSegmentada* seccionTamano(ClientProvider& clientes, const Client& cliente, QWidget* parent);
// "Quién paga WhatsApp": the business's own card, or the platform against its balance.
SeccionSegmentada* seccionQuienPaga(ClientProvider& clientes, const Client& cliente,
                                    QWidget* parent);

// "Su plan": trial, with bot or suspended; leaving "activo" asks first.
class SeccionPlan final : public SeccionSegmentada {
    Q_OBJECT
public:
    SeccionPlan(ClientProvider& clientes, const Client& cliente, QWidget* parent = nullptr);

protected:
    QCoro::Task<bool> confirmar(QString desde, QString hacia) override;
};

// A practice's switch ("Historial clínico", "Facturación electrónica"): it shows the new state
// at once and sends it; a refusal puts back the last state the server accepted in this sheet
// and shows the server's text in a plain bar. It rests only while the record is saved.
class SeccionInterruptor final : public QWidget {
    Q_OBJECT
public:
    using Cambio = std::function<QCoro::Task<std::optional<QString>>(bool)>;
    SeccionInterruptor(ClientProvider& clientes, bool inicial, const QString& titulo,
                       const QString& subtitulo, const QString& clave, Cambio cambio,
                       QWidget* parent = nullptr);

    SwitchRow* fila() const { return fila_; }

private:
    QCoro::Task<void> cambiar(bool encendido);

    ClientProvider& clientes_;
    Cambio cambio_;
    SwitchRow* fila_;
    bool aceptado_;
    bool volviendo_ = false;
};
SeccionInterruptor* seccionHistoriaClinica(ClientProvider& clientes, const Client& cliente,
                                           QWidget* parent);
SeccionInterruptor* seccionFacturacion(ClientProvider& clientes, const Client& cliente,
                                       QWidget* parent);

// "Supervisor": the reseller who sold the business, over the operator's supervisor list (its
// own data source over `api`; without one the list stays empty and choosing does nothing).
// It does not go through ClientProvider: a refusal puts back the value shown before it.
class SeccionSupervisor final : public QWidget {
    Q_OBJECT
public:
    SeccionSupervisor(ApiClient* api, const Client& cliente, QWidget* parent = nullptr);
    ~SeccionSupervisor() override;

    const std::optional<QString>& elegido() const { return elegido_; }
    Desplegable* lista() const { return lista_; }

private:
    QCoro::Task<void> cargar();
    void mostrarLista(const std::vector<Supervisor>& supervisores);
    QCoro::Task<void> elegir(int indice);
    void mostrarElegido();

    std::unique_ptr<SupervisoresAdminRemoteDataSource> fuente_;
    QString tenantId_;
    std::optional<QString> elegido_;
    QWidget* cargando_;
    Desplegable* lista_ = nullptr;
    bool ocupada_ = false;
};
