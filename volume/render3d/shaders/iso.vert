#version 330 core
// An iso-surface vertex with the normal its surface keeps for it, to clip space.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
uniform mat4 World;
uniform mat4 View;
uniform mat4 Projection;
out vec3 gNormal;

void main()
{
    gNormal = inNormal;
    gl_Position = Projection * (View * (World * vec4(inPosition, 1.0)));
}
