#include "hub/entrega_hub.h"

#include <QStringList>

namespace hub {

namespace {

bool esSeguimiento(const QString& campo2) {
  static const QStringList tipos = {QStringLiteral("Impresion Cuenta"), QStringLiteral("Valor Domicilio"),
                                    QStringLiteral("Vendedor"), QStringLiteral("Detalle domicilio")};
  return tipos.contains(campo2);
}

// The order each record belongs to (-1: none), numbered from 0. A line with the customer's
// name, address and telephone opens an order; a line without them, and a follow-up with the
// same telephone, continue it. Records of other tables do not interrupt an order: the agent
// applies the order records among themselves in arrival order.
std::vector<int> pedidos(const std::vector<RegistroEntrega>& r) {
  std::vector<int> grupo(r.size(), -1);
  int actual = -1;
  QString telefono;
  int siguiente = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const RegistroEntrega& e = r[i];
    if (e.tabla.trimmed() != QLatin1String("22") || e.funcion != QLatin1String("A")) continue;
    if (esSeguimiento(e.campo2)) {
      if (actual >= 0 && e.campo1 == telefono) grupo[i] = actual;
      continue;
    }
    if (!e.campo4.isEmpty() && !e.campo5.isEmpty() && !e.campo6.isEmpty()) {
      actual = siguiente++;
      telefono = e.campo6;
    }
    grupo[i] = actual;
  }
  return grupo;
}

}  // namespace

int registrosPorEntregar(const std::vector<RegistroEntrega>& candidatos, int maximoRegistros, qint64 maximoBytes) {
  const int total = static_cast<int>(candidatos.size());
  int n = 0;
  qint64 bytes = 0;
  while (n < total && n < maximoRegistros && (n == 0 || bytes + candidatos[n].bytes <= maximoBytes)) bytes += candidatos[n++].bytes;
  if (n >= total) return n;

  // The order that the cut would split: the one of the first record left out, when it also
  // has records in the fetch.
  const std::vector<int> grupo = pedidos(candidatos);
  int g = -1;
  for (int i = n; i < total && g < 0; ++i) g = grupo[i];
  if (g < 0) return n;
  int inicio = -1, fin = -1;
  for (int i = 0; i < total; ++i) {
    if (grupo[i] != g) continue;
    if (inicio < 0) inicio = i;
    fin = i;
  }
  if (inicio >= n || inicio == 0) return n;
  // Records beyond the candidates may still belong to it: then it cannot be told to fit.
  if (fin == total - 1 && total >= 2 * maximoRegistros) return n;
  qint64 bytesPedido = 0;
  for (int i = inicio; i <= fin; ++i) bytesPedido += candidatos[i].bytes;
  if (fin - inicio + 1 > maximoRegistros || bytesPedido > maximoBytes) return n;
  return inicio;
}

}  // namespace hub
