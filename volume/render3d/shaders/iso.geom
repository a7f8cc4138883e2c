#version 330 core
// Normals from the volume's gradient at each vertex, then the vertex to clip space.
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
uniform mat4 World;
uniform mat4 View;
uniform mat4 Projection;
uniform sampler3D txVolume;
uniform int MaxX;
uniform int MaxY;
uniform int MaxZ;
in vec3 vPosition[];
out vec3 gNormal;

float V(vec3 p) { return textureLod(txVolume, p, 0.0).r; }

void main()
{
    for (int i = 0; i < 3; ++i) {
        vec3 p = vPosition[i];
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
        gNormal = n;
        gl_Position = Projection * (View * (World * vec4(p, 1.0)));
        EmitVertex();
    }
    EndPrimitive();
}
