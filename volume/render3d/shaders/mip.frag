#version 330 core
// Maximum-intensity projection along the ray from the front face to the back face of the cube.
uniform sampler2D txFront;
uniform sampler2D txBack;
uniform sampler3D txVolume;
uniform vec3 StepSize;
uniform int Iterations;
uniform vec3 limit;
in vec3 vColorCoord;
out vec4 fragColor;

void main()
{
    // The entry and exit textures have the size of the target, so this fragment's own pixel holds
    // its ray (row 0 at the bottom on both sides).
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 entry = texelFetch(txFront, pixel, 0).xyz;
    vec3 exitPoint = texelFetch(txBack, pixel, 0).xyz;
    vec3 dir = normalize(exitPoint - entry);
    vec3 stepv = dir * StepSize;
    vec3 pos = entry;
    vec4 result = vec4(0.0);
    // Half a texel below 0 every tap of the filter is the border's 0, which cannot raise the maximum:
    // a ray that has left the volume on that side ends there, with the same result.
    vec3 below = -0.5 / max(vec3(textureSize(txVolume, 0)), vec3(1.0));
    for (int i = 0; i < Iterations; ++i) {
        float v = textureLod(txVolume, pos, 0.0).r;
        if (v >= limit.x)
            result = max(result, vec4(v));
        pos += stepv;
        if (pos.x > 1.0 || pos.y > 1.0 || pos.z > 1.0)
            break;
        if (pos.x < below.x || pos.y < below.y || pos.z < below.z)
            break;
    }
    fragColor = result;
}
