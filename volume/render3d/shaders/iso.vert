#version 330 core
layout(location = 0) in vec3 inPosition;
out vec3 vPosition;

void main() { vPosition = inPosition; }
