#include "data/datasources/user_remote_datasource.h"

#include "core/network/api_client.h"
#include "data/models/admin_user_detail_model.h"

#include <cmath>

QCoro::Task<PagedResult<AdminUserDetail>> UserRemoteDataSource::list() {
    OpcionesDeGet opciones;
    opciones.queryParameters = Json{{"page", 1}, {"limit", 50}};
    const QString ruta = QStringLiteral("/api/admin/users");
    const Json respuesta = co_await api_.get(ruta, opciones);
    PagedResult<AdminUserDetail> pagina;
    for (const Json& cuenta : lista(respuesta, "data")) {
        if (cuenta.is_object()) {
            pagina.items.push_back(AdminUserDetailModel::fromJson(cuenta));
        }
    }
    const Json& total = miembro(objeto(respuesta, "meta"), "total");
    pagina.total =
        total.is_number() ? int(std::trunc(total.get<double>())) : int(pagina.items.size());
    co_return pagina;
}

QCoro::Task<std::optional<QString>> UserRemoteDataSource::changeOwnPassword(QString currentPassword,
                                                                            QString newPassword) {
    OpcionesDePost opciones;
    opciones.data = Json{{"currentPassword", currentPassword.toStdString()},
                         {"newPassword", newPassword.toStdString()}};
    const QString ruta = QStringLiteral("/api/admin/auth/change-password");
    const Json respuesta = co_await api_.post(ruta, opciones);
    const QString token = textoDe(respuesta, "token");
    co_return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
}
