// Widths along the order path: a value one table accepts fits where a handler copies it, and
// a received value longer than its column is cut to fit with a console line: the record
// never fails forever on a width.
#include <gtest/gtest.h>

#include "entorno_pedidos.h"

namespace {

using Anchos = EntornoPedidos;

TEST_F(Anchos, UnValorMasLargoQueSuColumnaSeRecortaConUnaLineaYElPedidoSeRegistra) {
  const QString negocio = QString(100, QLatin1Char('N'));
  dao().comandoDatos("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, Negocio, PrecioUnidad) VALUES (41, 'Sopa', ?, 9000)",
                     {Variant(negocio)});
  const QString direccion = QString(300, QLatin1Char('d'));
  recibir(22, "A", {{1, "41"}, {2, "1"}, {3, "sin sal"}, {4, "Ana"}, {5, direccion}, {6, "3001112233"}});
  recibir(22, "A", {{1, "41"}, {2, "2"}});
  aplicar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE Destino = ?", {Variant(dao().getSyASys())}), 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE negocio = ?", {Variant(negocio)}), 2);
  EXPECT_EQ(texto("SELECT Direccion FROM TERCEROS WHERE Telefono1 = '3001112233'").size(), 255);
  EXPECT_TRUE(avisos().consolaContiene("recortado a 255")) << avisos().consola.join("\n").toStdString();
}

}  // namespace
