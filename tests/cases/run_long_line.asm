nop                                                                                                                    bad                                                                              
alsobad
