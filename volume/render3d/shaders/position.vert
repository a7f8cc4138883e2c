#version 330 core
// Cube corners are the volume's texture coordinates; they travel on as a colour.
layout(location = 0) in vec3 inPosition;
uniform mat4 World;
uniform mat4 View;
uniform mat4 Projection;
out vec3 vColorCoord;

void main()
{
    // Matrices arrive in the row-vector layout: M * v here is v x M there.
    gl_Position = Projection * (View * (World * vec4(inPosition, 1.0)));
    vColorCoord = inPosition;
}
