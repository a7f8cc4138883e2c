#version 330 core
in vec3 vColorCoord;
out vec4 fragColor;

void main() { fragColor = vec4(vColorCoord, 1.0); }
