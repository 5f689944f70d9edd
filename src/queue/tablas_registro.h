// The table codes of change records, in one place: the number each kind of row travels
// under, the local table a received record of that code lands in, and what applies it. The
// apply pass (AplicadorComunicaciones) reads this table; the handlers it names register
// under these codes; the queue and the order modules send rows under the same constants.
#pragma once

#include <QString>
#include <cstdint>

namespace tablaRegistro {

inline constexpr int16_t kInsumos = 1;
inline constexpr int16_t kProductos = 2;
inline constexpr int16_t kRecetas = 3;
inline constexpr int16_t kComandas = 6;
inline constexpr int16_t kVentas = 7;
inline constexpr int16_t kMovInv = 8;
inline constexpr int16_t kComancyg = 9;
inline constexpr int16_t kAcompanamientos = 10;
inline constexpr int16_t kCxPg = 11;
inline constexpr int16_t kTerceros = 12;
inline constexpr int16_t kSucursales = 13;
inline constexpr int16_t kMensajes = 14;
inline constexpr int16_t kMovInvHoy = 16;
inline constexpr int16_t kPedidos = 22;
inline constexpr int16_t kConGen = 24;
inline constexpr int16_t kUsuarios = 25;
inline constexpr int16_t kReservas = 36;
inline constexpr int16_t kCreditos = 111;

struct Tabla {
  int16_t codigo;
  const char* local;       // the local table; empty: the record is only retired
  const char* aplicacion;  // what applies a received record of the code
};

// In the order the local table is looked up (the first entry of a code wins). A code not
// listed names no table: its records are retired unapplied.
inline constexpr Tabla kTablas[] = {
    {kMensajes, "Mensaje", "message row copy (ManejadorPedidos::aplicarMensaje)"},
    {kMovInv, "MovInv", "positional row copy"},
    {kMovInvHoy, "MovInvHoy",
     "inventory movement (ManejadorMovimientos); positional row copy while remote remissions are blocked"},
    {kSucursales, "SucYAgen", "branch (OperacionesTerceros::aplicarSucursal)"},
    {kProductos, "Productos", "product (ManejadorCatalogo::aplicarProducto)"},
    {kInsumos, "Insumos", "supply (ManejadorCatalogo::aplicarInsumo)"},
    {kRecetas, "Rzs", "recipe line (ManejadorCatalogo::aplicarReceta)"},
    {kTerceros, "Terceros", "nothing is written: parties travel for the server"},
    {kVentas, "rVent", "sales-record copy (ManejadorPedidos::aplicarVenta)"},
    {kCxPg, "CxPg", "positional row copy"},
    {kPedidos, "Comandas", "delivery order line (ManejadorPedidos::aplicarComanda)"},
    {kConGen, "ConGen", "positional row copy"},
    {kComandas, "", "retired: sales rows travel for the server"},
    {kComancyg, "", "retired: cash rows travel for the server"},
    {kUsuarios, "Pw", "user (OperacionesTerceros::aplicarUsuario)"},
    {kCreditos, "CxPg", "credit payment (ManejadorPedidos::aplicarCredito)"},
    {kReservas, "Reservas", "never selected by the apply pass"},
};

// Codes the apply pass never selects; their records stay for other parts of the system. The
// pass's selection statement names them in its text.
inline constexpr int16_t kNoSeleccionados[] = {23, 27, kReservas};

// The local table of a code; empty when the code names none.
inline QString tablaLocal(int codigo) {
  for (const Tabla& t : kTablas)
    if (t.codigo == codigo) return QString::fromLatin1(t.local);
  return QString();
}

}  // namespace tablaRegistro
