#version 330 core
uniform vec4 vLightDir[6];
uniform vec4 vLightColor[6];
in vec3 gNormal;
out vec4 fragColor;

void main()
{
    vec4 c = vec4(0.0);
    for (int i = 0; i < 6; ++i)
        c += clamp(dot(vLightDir[i].xyz, gNormal) * vLightColor[i], 0.0, 1.0);
    fragColor = vec4(c.rgb, 1.0);
}
