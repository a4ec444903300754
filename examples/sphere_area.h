// libsphere_area: a shared library built on the mesh library, as a plug-in or a language binding
// would be.
#ifndef SPHERE_AREA_H
#define SPHERE_AREA_H

// The surface area of the welded cube sphere: the sum of its triangles' areas.
double weldedSphereArea(float radius, int subdivision);

#endif
