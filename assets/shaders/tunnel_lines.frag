// Tunnel lines: a soft core across the line; with a cover its colours wrap around the tube.
layout(location = 1) uniform vec4 uTunnel;  // deformation, brightness, line half width, cover share
in vec3 vColor;
in float vAcross;
in vec2 vCover;
out vec4 fragColor;

void main() {
    vec3 color = vColor * exp(-3.2 * vAcross * vAcross);
    float coverShare = uTunnel.w * uCoverInfo.x;
    if (coverShare > 0.0) {
        vec3 cover = coverAt(coverFit(vCover, 1.0), 1.0);
        color = mix(color, cover * max(color.r, max(color.g, color.b)) * 1.3, coverShare);
    }
    fragColor = vec4(color, 1.0);
}
