#pragma once

class QWidget;

// Layers that lie over every page of the application view, edge to edge (a call in progress).

// Marks `raiz` as the place such layers lie over: the application view's place of pages,
// inside the device lock's cover, so the lock still covers them.
void marcarRaizDeNavegacion(QWidget* raiz);

// The outermost marked ancestor of `desde` (itself included), else its window.
QWidget* raizDeNavegacion(QWidget* desde);

// Lays `capa` over `sobre` as its child, edge to edge and above its other children: it follows
// the size of `sobre` and rises again over every child that comes later (a page the router
// lays on).
void cubrirCon(QWidget* sobre, QWidget* capa);
