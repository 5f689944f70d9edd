/*
 * Builds the member names of a change record once, in position order, and reads one member of a
 * received record as text.
 */
#include "queue/registro_cambio.h"

#include "json/json_valor.h"

namespace registroCambio {

const QStringList& nombres() {
  static const QStringList n = [] {
    QStringList l{QStringLiteral("Servicio"), QStringLiteral("Tabla"),   QStringLiteral("Origen"),
                  QStringLiteral("Destino"),  QStringLiteral("Funcion"), QStringLiteral("Enviado")};
    // Six fixed names, then Campo1 to Campo40, give kMiembros (46) entries, in step with the
    // position constants.
    for (int i = 1; i <= kCampos; ++i) l << QStringLiteral("Campo%1").arg(i);
    return l;
  }();
  return n;
}

std::optional<QString> textoMiembro(const JsonValor& registro, const QString& nombre) {
  const JsonValor* m = registro.miembro(nombre);
  if (m == nullptr || m->esNulo() || m->esVacio()) return QString();
  if (m->esObjeto() || m->esArreglo()) return std::nullopt;
  return m->aTexto();
}

}  // namespace registroCambio
