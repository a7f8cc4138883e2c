#version 330 core
// The normal of an iso-surface vertex from the volume's gradient, computed once for each surface
// and kept with it: it depends on the vertex and the volume alone, not on the camera.
layout(location = 0) in vec3 inPosition;
uniform sampler3D txVolume;
uniform int MaxX;
uniform int MaxY;
uniform int MaxZ;
out vec3 tfNormal;

float V(vec3 p) { return textureLod(txVolume, p, 0.0).r; }

void main()
{
    vec3 p = inPosition;
    vec3 n;
    // At the upper border the lower sample lies two steps below it.
    float u = min(p.x + 1.0 / float(MaxX), 1.0);
    float l = max(u - 2.0 / float(MaxX), 0.0);
    n.x = 0.1 + (V(vec3(u, p.y, p.z)) - V(vec3(l, p.y, p.z))) * 0.9;
    u = min(p.y + 1.0 / float(MaxY), 1.0);
    l = max(u - 2.0 / float(MaxY), 0.0);
    n.y = 0.1 + (V(vec3(p.x, u, p.z)) - V(vec3(p.x, l, p.z))) * 0.9;
    u = min(p.z + 1.0 / float(MaxZ), 1.0);
    l = max(u - 2.0 / float(MaxZ), 0.0);
    n.z = 0.1 + (V(vec3(p.x, p.y, u)) - V(vec3(p.x, p.y, l))) * 0.9;
    tfNormal = n;
}
