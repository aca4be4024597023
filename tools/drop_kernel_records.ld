/* Added to the default link of every library with kernel units: the kernel
   records are build-time input of the packer and stay out of the library. */
SECTIONS { /DISCARD/ : { *(.tuvex_kernels) } }
INSERT AFTER .text;
